#!/usr/bin/env bash
# The main job: installs what is missing, builds the development host, the
# plug-in and the demo tools, makes a demo cafe machine of one diskless kind
# (its catalogue, hot-list source and icons, the games' programs, a Steam
# drive, a local HTTPS service with its own certificate authority for the
# kinds whose hot list is on the web) and starts the development host with
# the plug-in on it.
#
#   scripts/demo.sh                    a "cloud" cafe on 127.0.0.1:8080
#   TSB_DEMO_DISKLESS=KIND ...         nds, icafe8, cloud, eyoo or wz
#   PORT=9000 scripts/demo.sh          another port
#   TSB_SKIP_INSTALL=1 ...             do not call apt-get
#   TSB_BUILD_DIR=build/mine ...       another build folder (default build/linux)
#   TSB_JOBS=4 ...                     parallel build jobs (default: every core)
#   TSB_DEMO_DIR=/some/folder ...      where the demo machine goes (default demo-machine)
#
# The "nds", "icafe8" and "eyoo" clients are found only while their program
# runs, so for them the demo runs a stand-in program under the client's name,
# and runs itself in a PID namespace of its own (unshare) so that the plug-in
# sees that program and no other on the machine. Stop it with Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${TSB_JOBS:-$(nproc)}
port=${PORT:-8080}
build=${TSB_BUILD_DIR:-build/linux}
diskless=${TSB_DEMO_DISKLESS:-cloud}
targets=()
case "$diskless" in
  nds|icafe8|eyoo) needs_client=1 ;;
  cloud) needs_client=0 ;;
  wz) needs_client=0 targets=(fbe) ;;
  *) echo "demo.sh: TSB_DEMO_DISKLESS is nds, icafe8, cloud, eyoo or wz, not $diskless" >&2; exit 2 ;;
esac

if [ "${TSB_DEMO_BUILT:-0}" != "1" ]; then
  if [ "${TSB_SKIP_INSTALL:-0}" != "1" ]; then
    bash scripts/install-deps.sh
  fi
  echo "== Build (the host, the plug-in and the demo tools)"
  cmake --preset linux -B "$build"
  cmake --build "$build" -j "$jobs" --target titleshelf_devhost TitleShelfBridge \
    tsb_make_demo_machine tsb_demo_hot_service "${targets[@]}"
  if [ "$needs_client" = 1 ]; then
    # The rest in a PID namespace of its own; when the demo ends, every
    # program it started there ends with it.
    namespace=(unshare --pid --fork --mount-proc)
    [ "$(id -u)" = 0 ] || namespace+=(--map-root-user)
    exec "${namespace[@]}" env TSB_DEMO_BUILT=1 bash "$root/scripts/demo.sh"
  fi
fi
bin="$(cd "$build" && pwd)/bin"

echo "== Demo machine ($diskless)"
machine=${TSB_DEMO_DIR:-$root/demo-machine}
rm -rf "$machine"
"$bin/tsb_make_demo_machine" --kind "$diskless" "$machine"
# The plug-in sees the machine's drives through these folders: B: holds the
# clients of "nds", "icafe8", "cloud" and "eyoo", G: the "wz" client, D: the
# games, E: the Steam folder.
for drive in B D E G; do
  mkdir -p "$machine/$drive"
  export "TSB_DRIVE_$drive=$machine/$drive"
done

# The host's folder: the plug-in reads Hearthlift.ini and writes its log
# and icon cache beside the host program, so the demo runs copies of both
# from here.
host_dir="$machine/host"
mkdir -p "$host_dir"
cp "$bin/titleshelf_devhost" "$bin/libTitleShelfBridge.so" "$host_dir/"
if [ "$diskless" = wz ]; then
  # The plug-in runs the export tool as tools/fbe.exe under the host's folder.
  mkdir -p "$host_dir/tools"
  cp "$bin/fbe.exe" "$host_dir/tools/"
fi

pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done' EXIT
if [ -s "$machine/client-program" ]; then
  # A program that only waits, under the client's name in the client's folder.
  client="$machine/$(cat "$machine/client-program")"
  cp "$(command -v sleep)" "$client"
  "$client" infinity &
  pids+=($!)
  echo "== Client program: $client"
fi

echo "== Hot-list service (HTTPS, own certificate authority)"
service="$machine/hot-service"
mkdir -p "$service/pages"
bash tools/demo_machine/make_demo_certificates.sh "$service"
"$bin/tsb_demo_hot_service" --pages "$service/pages" --cert "$service/server.pem" \
  --key "$service/server.key" --port-file "$service/port" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$service/port" ] && break
  kill -0 "${pids[-1]}" 2>/dev/null || { echo "demo.sh: the hot-list service did not start" >&2; exit 1; }
  sleep 0.1
done
if [ ! -s "$service/port" ]; then
  echo "demo.sh: the hot-list service did not report its port" >&2
  exit 1
fi

cat > "$host_dir/Hearthlift.ini" <<INI
[TitleShelfBridge]
CloudServiceHost=127.0.0.1:$(cat "$service/port")
Icafe8ServiceHost=127.0.0.1:$(cat "$service/port")
CaBundle=$service/ca.pem
INI

base="http://127.0.0.1:$port"
echo "== Development host (Ctrl-C stops it)"
echo "   front end:   $base/"
echo "   game list:   $base/TitleShelfBridge/list"
echo "   hot games:   $base/TitleShelfBridge/hot?diskless=$diskless"
echo "   Steam list:  $base/TitleShelfBridge/steamtq_list"
echo "   API:         docs/http-api.md"
echo "   plug-in log: $host_dir/log/TitleShelfBridge/"
"$host_dir/titleshelf_devhost" --listen 127.0.0.1 --port "$port" --steam-volume 'E:\'
