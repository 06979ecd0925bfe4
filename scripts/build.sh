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
# Rebuilds of the several build folders share one compiler cache when there
# is one.
export CCACHE_BASEDIR="$(pwd)"
command -v ccache >/dev/null && args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# On a fresh clone neither the build folder nor its parent exists yet; the
# configure log sits inside the folder it describes.
mkdir -p "$dir"
log="$dir/configure.log"
cmake -S . -B "$dir" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release "${args[@]}" "$@" >"$log" 2>&1 \
  || { cat "$log"; exit 1; }
cmake --build "$dir" -j"${BUILD_JOBS:-$(nproc)}" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
