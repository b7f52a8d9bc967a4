#!/usr/bin/env bash
# Makes docs/window.png: the window after "Load Sample/Example Files", drawn on a virtual display
# (Xvfb), so it needs no desktop. Run it after changing how the window looks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target window_screenshot
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
    build/tools/window_screenshot "$PWD/build/src/app" docs/window.png
echo "screenshot: docs/window.png"
