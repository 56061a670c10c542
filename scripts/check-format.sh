#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find crypto editor tests bench scripts -name '*.cpp' -o -name '*.h')
if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing" >&2
  exit 1
fi
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format: ${#files[@]} files as clang-format writes them"
else
  echo "format: run clang-format -i on the files above" >&2
  exit 1
fi
