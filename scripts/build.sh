#!/usr/bin/env bash
# Configures and builds one of the project's build folders.
#   scripts/build.sh native            the logic, the simulated platform, tests, tools
#   scripts/build.sh win               build/win/ZEMRO2.exe and the Windows tools
#   scripts/build.sh DIR -D...          any other folder, with extra CMake settings
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-win}
shift || true
case "$what" in
  native) dir=build/native; args=() ;;
  win)    dir=build/win; args=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake) ;;
  *)      dir=$what; args=() ;;
esac
gen=()
command -v ninja >/dev/null && [ ! -f "$dir/Makefile" ] && gen=(-G Ninja)
cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "${args[@]}" "$@" >"$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
