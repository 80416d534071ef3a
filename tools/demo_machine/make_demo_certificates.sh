#!/usr/bin/env bash
# Makes the demo's own certificate authority and a server certificate for
# 127.0.0.1 signed by it, for the demo's hot-list service:
#
#   tools/demo_machine/make_demo_certificates.sh FOLDER
#
# writes FOLDER/ca.pem (the authority that Hearthlift.ini names as CaBundle),
# FOLDER/server.pem and FOLDER/server.key. Valid for 30 days.
set -euo pipefail
if [ $# -ne 1 ] || [ "${1:0:1}" = "-" ]; then
  echo "usage: make_demo_certificates.sh FOLDER" >&2
  exit 2
fi
folder=$1
mkdir -p "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
  -subj "/O=TitleShelfBridge demo/CN=TitleShelfBridge demo CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$work/ca.key" -out "$folder/ca.pem" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
  -subj "/O=TitleShelfBridge demo/CN=127.0.0.1" \
  -keyout "$folder/server.key" -out "$work/server.csr" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
# The address also as a DNS name: libcurl's Schannel backend (the Windows
# build) matches the host only against DNS names.
printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
  "extendedKeyUsage=serverAuth" "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost" \
  > "$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$folder/ca.pem" -CAkey "$work/ca.key" \
  -set_serial "0x$(openssl rand -hex 8)" -days 30 -extfile "$work/server.ext" \
  -out "$folder/server.pem" 2>"$work/log" || { cat "$work/log" >&2; exit 1; }
