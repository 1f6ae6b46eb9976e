#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one for SECONDS (default 180) starting from its
# seed corpus. New inputs go to build-fuzz/corpus-NAME; a crash leaves crash-* in build-fuzz/.
#   fuzz/run.sh [SECONDS] [TARGET...]      targets: jsonreader query requesturl
# Needs clang-14 and libclang-rt-14-dev (Debian).
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-180}
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(jsonreader query requesturl)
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

for target in "${targets[@]}"; do
  sources="sources_${target}[@]"
  libs="libs_${target}[@]"
  echo "== building $target"
  "$cxx" "${flags[@]}" "fuzz/${target}_fuzz.cpp" "${!sources}" "${!libs}" -o "$out/${target}_fuzz"
done
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds}s"
  mkdir -p "$out/corpus-$target"
  (cd "$out" && "./${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
    "corpus-$target" "../fuzz/corpus/$target")
done
