#!/usr/bin/env bash
# Takes a picture of the workbench: screenshot.sh WIDTHxHEIGHT OUT.png [COMMAND-ID ...]
#
# Builds the Windows program, starts it under Wine on a virtual screen
# (Xvfb) of the given size, waits for its main window, sends it the listed
# WM_COMMAND ids in order (menu commands such as 40018, internal ones such as
# 205), and writes the whole screen as a PNG. Installs Xvfb and ImageMagick
# when they are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { echo "usage: $0 WIDTHxHEIGHT OUT.png [COMMAND-ID ...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
size=$1
out=$2
shift 2
[[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || usage
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
[ "$width" -ge 320 ] && [ "$height" -ge 240 ] || { echo "screen size too small: $size" >&2; exit 2; }
for id in "$@"; do
  [[ $id =~ ^[0-9]+$ ]] || { echo "not a command id: $id" >&2; exit 2; }
done
case "$out" in /*) ;; *) out="$PWD/$out" ;; esac

# What this script needs beyond the build (Xvfb is among the build's packages).
need=()
command -v import >/dev/null || need+=(imagemagick)
bash "$root/scripts/install-deps.sh" "${need[@]}"
bash "$root/scripts/build.sh" windows
exe="$root/build/windows/app/kelvaran.exe"
send="$root/build/windows/tools/kvsend.exe"
for f in "$exe" "$send"; do
  [ -f "$f" ] || { echo "not built: $f" >&2; exit 1; }
done

# A prefix of its own: the tests' prefix may be serving windows on another
# virtual screen at the same time. One screenshot at a time per prefix.
prefix="$root/build/windows/wineprefix-screenshot"
mkdir -p "$prefix"
exec 8>"$prefix.screenshot.lock"
flock -w 600 8 || { echo "another screenshot is still running" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill "$program_pid" 2>/dev/null || true; fi
  WINEPREFIX="$prefix" timeout 20 wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number, reported by the server itself.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(tr -dc '0-9' <"$work/display")"

# Without a window manager Wine maximises only windows it manages itself.
if [ ! -f "$prefix/.kv-unmanaged" ]; then
  "$root/scripts/wine-run.sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' \
    /v Managed /d N /f >/dev/null 2>&1 && touch "$prefix/.kv-unmanaged"
fi

"$root/scripts/wine-run.sh" "$prefix" "$exe" >"$work/program.log" 2>&1 &
program_pid=$!

# Waits for the window (the first start makes the prefix, about half a minute),
# then sends the commands; bounded by kvsend itself and by timeout.
if ! timeout 900 "$root/scripts/wine-run.sh" "$prefix" "$send" --wait 180 "$@"; then
  echo "the workbench did not come up or a command did not finish" >&2
  cat "$work/program.log" >&2
  exit 1
fi
sleep 1  # Wine copies the painted window to the X screen shortly after the paint
import -display "$DISPLAY" -window root "$out"

"$root/scripts/wine-run.sh" "$prefix" "$send" --wait 5 --close >/dev/null 2>&1 || true
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.2
done
echo "wrote $out (${width}x${height})"
