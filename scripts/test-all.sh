#!/usr/bin/env bash
# Installs what is missing, builds every tree and runs every test:
# the native model tests (ASan/UBSan), then the Windows tests under Wine on Xvfb.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" || exit 1
bash "$root/scripts/build.sh" native || exit 1
bash "$root/scripts/build.sh" bench || exit 1
bash "$root/scripts/build.sh" windows || exit 1
status=0
echo "== native tests"
ctest --test-dir "$root/build/native" --output-on-failure -j "$(nproc)" || status=1
echo "== Windows tests under Wine"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build/windows" --output-on-failure -j 4 || status=1
exit $status
