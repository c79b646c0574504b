#!/usr/bin/env bash
# Runs a Windows program under Wine with a private prefix: wine-run.sh PREFIX PROGRAM [ARGS...]
set -u
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
mkdir -p "$prefix"
(
  flock 9
  if [ ! -f "$prefix/.kv-ready" ]; then
    wine wineboot -i >/dev/null 2>&1
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null
    wineserver -w
    touch "$prefix/.kv-ready"
  fi
) 9>"$prefix.lock"
exec wine "$@"
