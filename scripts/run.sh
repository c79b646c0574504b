#!/usr/bin/env bash
# Installs what is missing, builds the Windows program and starts it under Wine.
# Uses the current X display, or a virtual one (Xvfb) when there is none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" windows
exe="$root/build/windows/app/kelvaran.exe"
if [ ! -f "$exe" ]; then
  echo "The workbench program is not part of this build yet; the model and its tests are."
  exit 0
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/scripts/wine-run.sh" "$root/build/windows/wineprefix-run" "$exe"
fi
# A bare Xvfb has no window manager, and Wine then un-maximises managed
# windows; this prefix lets Wine place the window itself.
prefix="$root/build/windows/wineprefix-xvfb"
echo "No X display: starting the workbench on a virtual display (Xvfb)."
exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1/scripts/wine-run.sh" "$2" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  exec "$1/scripts/wine-run.sh" "$2" "$3"' run "$root" "$prefix" "$exe"
