#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format: lists the ones that differ and fails when
# there is one. With --fix, rewrites them instead (what `cmake --build build --target format`
# runs). CLANG_FORMAT names another clang-format.
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format}
files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(git ls-files -z -- '*.cpp' '*.h' '*.mm' '*.cpp.in')
if [[ "${1:-}" == --fix ]]; then
  "$format" -i "${files[@]}"
  echo "formatted ${#files[@]} files"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  "$format" --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [[ ${#bad[@]} -gt 0 ]]; then
  printf 'not formatted: %s\n' "${bad[@]}"
  echo "${#bad[@]} file(s) differ from .clang-format; run: cmake --build build --target format"
  exit 1
fi
echo "every C++ file matches .clang-format"
