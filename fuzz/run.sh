#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one for SECONDS (default 180) starting from its
# seed corpus. New inputs go to build-fuzz/corpus-NAME; a crash leaves crash-* in build-fuzz/.
#   fuzz/run.sh [SECONDS] [TARGET...]      targets: jsonreader query requesturl, and the UI
#     layer's readers: slacktext permalink slacksearch graphmessages atlassianresources jwt
#     tokenrecord (built through CMake in build-fuzz/cmake, every library instrumented)
# Needs clang-14 and libclang-rt-14-dev (Debian). Runs at low priority (nice).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
targets=("$@")
cmake_targets=(slacktext permalink slacksearch graphmessages atlassianresources jwt tokenrecord)
[[ ${#targets[@]} -eq 0 ]] && targets=(jsonreader query requesturl "${cmake_targets[@]}")
out=build-fuzz
mkdir -p "$out"
cxx=${CXX:-clang++-14}
flags=(-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
  -I. $(pkg-config --cflags cpp-httplib Qt6Core))

sources_jsonreader=(src/http/jsonreader.cpp src/http/responseparse.cpp)
libs_jsonreader=()
sources_query=(src/oauth_callback/listener.cpp src/http/jsonreader.cpp)
libs_query=($(pkg-config --libs cpp-httplib) -lpthread)
sources_requesturl=(src/http/requesturl.cpp src/http/jsonreader.cpp)
libs_requesturl=($(pkg-config --libs Qt6Core))

cmake_wanted=()
for target in "${targets[@]}"; do
  if [[ " ${cmake_targets[*]} " == *" $target "* ]]; then
    cmake_wanted+=("${target}_fuzz")
    continue
  fi
  sources="sources_${target}[@]"
  libs="libs_${target}[@]"
  echo "== building $target"
  "$cxx" "${flags[@]}" "fuzz/${target}_fuzz.cpp" "${!sources}" "${!libs}" -o "$out/${target}_fuzz"
done
# clang 14 cannot compile a coroutine with both the fuzzer's coverage and UBSan's
# function-type check ("Cannot represent a difference across sections"); that one check is
# left out of the CMake-built targets, every other UBSan check stays.
no_function_check=-fno-sanitize=function
if [[ ${#cmake_wanted[@]} -gt 0 ]]; then
  echo "== building ${cmake_wanted[*]}"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$out/cmake" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER="$cxx" \
    "${launcher[@]}" -DTIDELOOM_BUILD_TESTS=OFF -DTIDELOOM_BUILD_FUZZ=ON \
    "-DCMAKE_CXX_FLAGS=-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined $no_function_check" \
    >/dev/null
  nice cmake --build "$out/cmake" -j"${TIDELOOM_FUZZ_JOBS:-1}" --target "${cmake_wanted[@]}"
  for binary in "${cmake_wanted[@]}"; do cp "$out/cmake/fuzz/$binary" "$out/$binary"; done
fi
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds}s"
  mkdir -p "$out/corpus-$target"
  (cd "$out" && nice "./${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    "corpus-$target" "../fuzz/corpus/$target")
done
