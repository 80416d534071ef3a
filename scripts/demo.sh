#!/usr/bin/env bash
# The main job: installs what is missing, builds the development host, the
# plug-in and the demo tools, makes a demo cafe machine (a "cloud" diskless
# client with a few hundred games, a Steam drive, a local HTTPS hot-list
# service with its own certificate authority) and starts the development
# host with the plug-in on it.
#
#   scripts/demo.sh                    listen on 127.0.0.1:8080
#   PORT=9000 scripts/demo.sh          another port
#   TSB_SKIP_INSTALL=1 ...             do not call apt-get
#   TSB_BUILD_DIR=build/mine ...       another build folder (default build/linux)
#   TSB_JOBS=4 ...                     parallel build jobs (default: every core)
#   TSB_DEMO_DIR=/some/folder ...      where the demo machine goes (default demo-machine)
#   TSB_DEMO_DISKLESS=wz ...           a "wz" cafe instead: the vendor's Firebird database,
#                                      read through the export tool tools/fbe.exe
#
# Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TSB_JOBS:-$(nproc)}
port=${PORT:-8080}
build=${TSB_BUILD_DIR:-build/linux}
diskless=${TSB_DEMO_DISKLESS:-cloud}
case "$diskless" in
  cloud) targets=() generator_flags=() ;;
  wz) targets=(fbe) generator_flags=(--wz) ;;
  *) echo "demo.sh: TSB_DEMO_DISKLESS is cloud or wz, not $diskless" >&2; exit 2 ;;
esac

if [ "${TSB_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi

echo "== Build (the host, the plug-in and the demo tools)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$jobs" --target titleshelf_devhost TitleShelfBridge \
  tsb_make_demo_machine tsb_demo_hot_service "${targets[@]}"
bin="$(cd "$build" && pwd)/bin"

echo "== Demo machine"
machine=${TSB_DEMO_DIR:-$root/demo-machine}
rm -rf "$machine"
"$bin/tsb_make_demo_machine" "${generator_flags[@]}" "$machine"
# The plug-in sees the machine's drives through these folders: B: holds the
# "cloud" client, G: the "wz" client.
if [ "$diskless" = wz ]; then
  export TSB_DRIVE_G="$machine/G"
else
  export TSB_DRIVE_B="$machine/B"
fi
export TSB_DRIVE_E="$machine/E"

# The host's folder: the plug-in reads Hearthlift.ini and writes its log
# beside the host program, so the demo runs copies of both from here.
host_dir="$machine/host"
mkdir -p "$host_dir"
cp "$bin/titleshelf_devhost" "$bin/libTitleShelfBridge.so" "$host_dir/"
if [ "$diskless" = wz ]; then
  # The plug-in runs the export tool as tools/fbe.exe under the host's folder.
  mkdir -p "$host_dir/tools"
  cp "$bin/fbe.exe" "$host_dir/tools/"
fi

echo "== Hot-list service (HTTPS, own certificate authority)"
service="$machine/hot-service"
bash tools/demo_machine/make_demo_certificates.sh "$service"
"$bin/tsb_demo_hot_service" --pages "$service/pages" --cert "$service/server.pem" \
  --key "$service/server.key" --port-file "$service/port" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$service/port" ] && break
  kill -0 "$service_pid" 2>/dev/null || { echo "demo.sh: the hot-list service did not start" >&2; exit 1; }
  sleep 0.1
done
if [ ! -s "$service/port" ]; then
  echo "demo.sh: the hot-list service did not report its port" >&2
  exit 1
fi

cat > "$host_dir/Hearthlift.ini" <<INI
[TitleShelfBridge]
CloudServiceHost=127.0.0.1:$(cat "$service/port")
CaBundle=$service/ca.pem
INI

base="http://127.0.0.1:$port"
echo "== Development host (Ctrl-C stops it)"
echo "   front end:   $base/"
echo "   game list:   $base/TitleShelfBridge/list"
echo "   hot games:   $base/TitleShelfBridge/hot?diskless=cloud"
if [ "$diskless" = wz ]; then
  echo "   wz hot list: $base/TitleShelfBridge/hot?diskless=wz"
fi
echo "   Steam list:  $base/TitleShelfBridge/steamtq_list"
echo "   plug-in log: $host_dir/log/TitleShelfBridge/"
"$host_dir/titleshelf_devhost" --listen 127.0.0.1 --port "$port" --steam-volume 'E:\'
