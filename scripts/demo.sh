#!/usr/bin/env bash
# The main job: installs what is missing, builds everything, makes a demo
# cafe machine with a "cloud" diskless client and a few hundred games, and
# starts the development host with the plug-in on it.
#
#   scripts/demo.sh               listen on 127.0.0.1:8080
#   PORT=9000 scripts/demo.sh     another port
#   TSB_SKIP_INSTALL=1 ...        do not call apt-get
#
# Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
port=${PORT:-8080}

if [ "${TSB_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

echo "== Build"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/linux -j "$jobs"
bin="$root/build/linux/bin"

echo "== Demo machine"
machine="$root/demo-machine"
if [ ! -x "$bin/tsb_make_demo_machine" ]; then
  echo "demo.sh: $bin/tsb_make_demo_machine was not built" >&2
  exit 1
fi
rm -rf "$machine"
"$bin/tsb_make_demo_machine" "$machine"
# The plug-in sees the machine's drives through these folders.
export TSB_DRIVE_B="$machine/B"
for letter in E G; do
  if [ -d "$machine/$letter" ]; then
    export "TSB_DRIVE_$letter=$machine/$letter"
  fi
done
steam_volume=()
if [ -d "$machine/E" ]; then
  steam_volume=(--steam-volume 'E:\')
fi

echo "== Development host (Ctrl-C stops it)"
echo "   front end:  http://127.0.0.1:$port/"
echo "   game list:  http://127.0.0.1:$port/TitleShelfBridge/list"
exec "$bin/titleshelf_devhost" --plugin "$bin/libTitleShelfBridge.so" \
  --listen 127.0.0.1 --port "$port" "${steam_volume[@]}"
