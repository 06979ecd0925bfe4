#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test through
# CTest: the native unit and scenario tests, and the real ZEMRO2.exe end to
# end under Wine. Ends with CTest's summary line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/setup.sh

# The Windows program as the tests need it: the update server on the
# loopback.
scripts/build.sh build/win-test -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DZEMRO2_UPDATE_HOST=127.0.0.1
scripts/build.sh build/native -DZEMRO2_WIN_BUILD_DIR="$root/build/win-test"

cd build/native
ctest --output-on-failure --timeout 600 "$@"
