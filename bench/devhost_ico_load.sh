#!/usr/bin/env bash
# Requests per second of cached "/ico" served by the development host with its
# plug-in, against nginx serving the very same bytes as a file, over 1 and 64
# keep-alive connections. The load is Debian's wrk. All sides run interleaved
# in one loop: the servers pinned to two cores, wrk to two others. Prints every
# round, min, median and max of each side, and each host over nginx.
#
#   bench/devhost_ico_load.sh BIN [BIN_BEFORE]
#       BIN: the bin folder of a Linux build (titleshelf_devhost,
#       libTitleShelfBridge.so, tsb_make_demo_machine); BIN_BEFORE: another
#       build's bin folder, measured in the same loop (for example the code
#       before a change)
#   ROUNDS=7 SECONDS_PER_RUN=2 HOST_CORES=8,9 LOAD_CORES=12,13 LOG=0 ...
#
# The hosts run with --quiet and nginx without an access log; LOG=1 turns
# both logs on. nginx (Debian's nginx-light or nginx) runs as a process of
# this script with a configuration of its own in a temporary folder and is
# ended with it; it only needs to be installed. The script runs itself in a
# PID namespace of its own, so that the plug-in's detection sees no client
# program of another demo or test on the machine, and every process it
# starts ends with it.
set -euo pipefail
if [ "${DEVHOST_ICO_LOAD_NAMESPACE:-0}" != 1 ]; then
  namespace=(unshare --pid --fork --mount-proc)
  [ "$(id -u)" = 0 ] || namespace+=(--map-root-user)
  exec "${namespace[@]}" env DEVHOST_ICO_LOAD_NAMESPACE=1 bash "$0" "$@"
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,20p' "$0" >&2
  exit 2
fi
bin=$(cd "$1" && pwd)
bin_before=
if [ $# -eq 2 ]; then bin_before=$(cd "$2" && pwd); fi
rounds=${ROUNDS:-7} seconds=${SECONDS_PER_RUN:-2}
host_cores=${HOST_CORES:-8,9} load_cores=${LOAD_CORES:-12,13} log=${LOG:-0}
command -v wrk >/dev/null || { echo "devhost_ico_load.sh: needs wrk (apt-get install wrk)" >&2; exit 1; }
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || { echo "devhost_ico_load.sh: needs nginx (apt-get install nginx-light)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/tsb_make_demo_machine" "$work/machine" >/dev/null
export TSB_DRIVE_B=$work/machine/B TSB_DRIVE_E=$work/machine/E
sides=(host)
declare -A port dir=([host]=$bin)
if [ -n "$bin_before" ]; then sides+=(before); dir[before]=$bin_before; fi
host_flags=()
if [ "$log" = 0 ]; then host_flags=(--quiet); fi
for side in "${sides[@]}"; do
  # Each host in a folder of its own: the plug-in keeps its cache and log there.
  mkdir -p "$work/$side"
  cp "${dir[$side]}/titleshelf_devhost" "${dir[$side]}/libTitleShelfBridge.so" "$work/$side/"
  taskset -c "$host_cores" "$work/$side/titleshelf_devhost" --port 0 \
    --port-file "$work/$side/port" "${host_flags[@]}" >/dev/null 2>"$work/$side/log" &
  pids+=($!)
done
for side in "${sides[@]}"; do
  for _ in $(seq 100); do [ -s "$work/$side/port" ] && break; sleep 0.1; done
  port[$side]=$(cat "$work/$side/port")
done

route=/TitleShelfBridge/ico query='?diskless=cloud&id=10001'
for side in "${sides[@]}"; do
  # The first "/list" settles the kind; the first "/ico" fills the icon cache.
  curl -sf -o /dev/null "http://127.0.0.1:${port[$side]}/TitleShelfBridge/list"
  curl -sf -o "$work/ico-$side" "http://127.0.0.1:${port[$side]}$route$query"
done
if [ -n "$bin_before" ]; then
  cmp -s "$work/ico-host" "$work/ico-before" ||
    { echo "devhost_ico_load.sh: the two hosts send different icons" >&2; exit 1; }
fi

# nginx: the host's icon as a file, read at every request as the plug-in reads
# its cache file, with the host's content type; two workers on the hosts'
# two cores, keep-alive connections kept as long as the host keeps them.
mkdir -p "$work/nginx/www/TitleShelfBridge" "$work/nginx/temp"
cp "$work/ico-host" "$work/nginx/www/TitleShelfBridge/ico"
content_type=$(curl -sf -o /dev/null -w '%{content_type}' "http://127.0.0.1:${port[host]}$route$query")
access_log=off
if [ "$log" != 0 ]; then access_log=$work/nginx/access.log; fi
nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# Run as root, nginx would hand its workers to another user, who cannot read
# this script's temporary folder; they stay this script's user.
user_line=
if [ "$(id -u)" = 0 ]; then user_line="user root;"; fi
cat >"$work/nginx/nginx.conf" <<EOF
$user_line
daemon off;
master_process on;
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log $access_log;
  client_body_temp_path $work/nginx/temp;
  proxy_temp_path $work/nginx/temp;
  fastcgi_temp_path $work/nginx/temp;
  uwsgi_temp_path $work/nginx/temp;
  scgi_temp_path $work/nginx/temp;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_timeout 5;
  keepalive_requests 1000000;
  server_tokens off;
  etag off;
  server {
    listen 127.0.0.1:$nginx_port backlog=1024;
    root $work/nginx/www;
    location = $route { default_type "$content_type"; }
  }
}
EOF
taskset -c "$host_cores" "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>>"$work/nginx/error.log" &
pids+=($!)
sides+=(nginx)
port[nginx]=$nginx_port
for _ in $(seq 100); do curl -sf -o "$work/ico-nginx" "http://127.0.0.1:$nginx_port$route$query" && break; sleep 0.1; done
cmp -s "$work/ico-host" "$work/ico-nginx" ||
  { echo "devhost_ico_load.sh: nginx does not send the host's icon" >&2; cat "$work/nginx/error.log" >&2; exit 1; }
echo "/ico answer: $(stat -c %s "$work/ico-host") bytes ($content_type) from ${sides[*]}"
for side in "${sides[@]}"; do
  echo "$side headers: $(curl -sf -D - -o /dev/null "http://127.0.0.1:${port[$side]}$route$query" |
    tr -d '\r' | sed 1d | cut -d: -f1 | paste -sd ' ')"
done

declare -A results
for round in $(seq "$rounds"); do
  for connections in 1 64; do
    threads=$([ "$connections" = 1 ] && echo 1 || echo 2)
    for side in "${sides[@]}"; do
      rate=$(taskset -c "$load_cores" wrk -t"$threads" -c"$connections" -d"${seconds}s" \
        "http://127.0.0.1:${port[$side]}$route$query" | awk '/^Requests\/sec/ {print $2}')
      results[$side-$connections]+="$rate "
    done
  done
  echo "round $round of $rounds done" >&2
done

for connections in 1 64; do
  args=()
  for side in "${sides[@]}"; do
    echo "$side, $connections connection(s): ${results[$side-$connections]}"
    args+=("$side=${results[$side-$connections]}")
  done
  python3 - "$connections" "${args[@]}" <<'PY'
import statistics, sys
connections = sys.argv[1]
rates = {}
for arg in sys.argv[2:]:
    side, values = arg.split("=", 1)
    rates[side] = [float(x) for x in values.split()]
    print(f"{connections} connection(s): {side} min {min(rates[side]):.0f} "
          f"median {statistics.median(rates[side]):.0f} max {max(rates[side]):.0f} req/s")
# Each round ran both sides one after the other, so the ratio within a round
# is the least touched by the machine's changing load.
peer = rates["nginx"]
for side, values in rates.items():
    if side == "nginx":
        continue
    per_round = [ours / theirs for ours, theirs in zip(values, peer)]
    print(f"{connections} connection(s): {side}/nginx {min(values) / min(peer):.2f} (minima) "
          f"{statistics.median(values) / statistics.median(peer):.2f} (medians) "
          f"{max(values) / max(peer):.2f} (maxima) "
          f"{statistics.median(per_round):.2f} (median of the rounds' ratios)")
PY
done
