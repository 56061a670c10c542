#!/usr/bin/env bash
# Installs what is missing, checks the format, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), compiles the program with
# clang too, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install-deps.sh
quorvan_install_deps clang-format clang libclang-rt-14-dev acl

scripts/check-format.sh

build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVAN_SANITIZE=ON -DQUORVAN_WERROR=ON
cmake --build "$build" --parallel "$(nproc)"
# The libraries and the program with clang as well, warning-free there too
# (optimised, no sanitizer: it is only compiled).
CXX=clang++ cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVAN_WERROR=ON \
  -DQUORVAN_TESTS=OFF -DQUORVAN_BENCH=OFF
cmake --build build-clang --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# The fuzz harnesses first, so that ctest's summary closes the output.
scripts/run-fuzz.sh
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 1200
