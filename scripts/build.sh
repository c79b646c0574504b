#!/usr/bin/env bash
# Configures and builds one of the trees: build.sh native|windows|bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
case "${1:-}" in
  native)
    cmake -S "$root" -B "$root/build/native" -DKV_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build/native" -j "$jobs" ;;
  bench)
    cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/bench" -j "$jobs" ;;
  windows)
    cmake -S "$root" -B "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-posix.cmake" \
          -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/windows" -j "$jobs" ;;
  *) echo "usage: $0 native|windows|bench" >&2; exit 2 ;;
esac
