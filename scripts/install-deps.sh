#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the Windows cross-build need. Safe to run again: apt-get skips what is there.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  rapidjson-dev zlib1g-dev libminizip-dev libsqlite3-dev
  libcurl4-openssl-dev libpng-dev libcpp-httplib-dev libssl-dev openssl
  libspdlog-dev libprotobuf-dev protobuf-compiler
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev mingw-w64-tools binutils-mingw-w64-x86-64
  wine64 wine locales
  tcl dpkg-dev debian-archive-keyring
  # The browser test of the front-end page, and a CJK font so that Chinese
  # game names render there and in the demo.
  chromium fonts-wqy-zenhei
  # Firebird 3's embedded engine, client library, C header and isql-fb for
  # the "wz" export tool; never firebird3.0-server, which starts a daemon.
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils
)

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${packages[@]}"

# Node.js and npm drive the browser test; a machine that has them already
# (from another source) keeps its own.
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
# The browser test's npm packages, exactly as package-lock.json pins them.
npm ci --prefix "$(dirname "$0")/../tests/browser" --no-audit --no-fund --loglevel=error
