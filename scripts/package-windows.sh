#!/usr/bin/env bash
# Builds the integrator's package for Windows x64, the one way it is made:
#
#   out/TitleShelfBridge-<version>-win64.zip         the plug-in, titleshelf_doctor.exe,
#                                                    the development host, tools\fbe.exe,
#                                                    sample\Hearthlift.ini, docs, LICENSE,
#                                                    THIRD-PARTY-NOTICES.txt
#   out/TitleShelfBridge-<version>-win64.zip.sha256  its SHA-256
#
# The release build's install rules (cmake/Packaging.cmake) lay the files out
# in a folder, stripped; the zip is written from it with the entries sorted by
# name, one fixed time (the last commit's, or SOURCE_DATE_EPOCH when set),
# fixed permissions and no user ids, and the programs carry no link time, so
# the same sources give the same zip byte for byte.
#
#   scripts/package-windows.sh                    deps, release build, zip
#   TSB_SKIP_INSTALL=1 ...                        do not call apt-get
#   TSB_PACKAGE_BUILD=<dir> ...                   build folder (default build/windows-release)
#   TSB_PACKAGE_OUT=<dir> ...                     where the zip goes (default out)
#   TSB_JOBS=<n> ...                              parallel build jobs (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${TSB_PACKAGE_BUILD:-build/windows-release}
out=${TSB_PACKAGE_OUT:-out}

if [ "${TSB_SKIP_INSTALL:-0}" != "1" ]; then
  bash scripts/install-deps.sh
fi
bash scripts/build-win-deps.sh

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 1577836800)
fi
export SOURCE_DATE_EPOCH

echo "== Windows release build"
cmake --preset windows-release -B "$build" >/dev/null
targets=(TitleShelfBridge titleshelf_doctor titleshelf_devhost)
if cmake --build "$build" --target help | grep -q '^fbe:'; then
  targets+=(fbe)
fi
cmake --build "$build" -j "${TSB_JOBS:-$(nproc)}" --target "${targets[@]}"

# THIRD-PARTY-NOTICES.txt (packaging/third-party/notices.txt) says which
# program holds which library; the programs' symbols must agree with it.
echo "== Libraries in each program"
holds() {  # holds <program> <library> <symbol> yes|no
  local listed found=no
  listed=$(x86_64-w64-mingw32-nm -C "$build/bin/$1" 2>/dev/null) || true
  if grep -q -- "$3" <<<"$listed"; then found=yes; fi
  if [ "$found" != "$4" ]; then
    echo "THIRD-PARTY-NOTICES.txt is wrong: $1 holds $2: $found, the notices say: $4" >&2
    exit 1
  fi
}
for program in TitleShelfBridge.dll titleshelf_doctor.exe titleshelf_devhost.exe fbe.exe; do
  [ -f "$build/bin/$program" ] || continue
  core=no httplib=no
  case $program in
    TitleShelfBridge.dll | titleshelf_doctor.exe) core=yes ;;
    titleshelf_devhost.exe) httplib=yes ;;
  esac
  holds "$program" libcurl ' T curl_easy_perform$' "$core"
  holds "$program" SQLite ' T sqlite3_prepare_v2$' "$core"
  holds "$program" minizip ' T unzOpen2_64$' "$core"
  holds "$program" zlib ' T inflate$' "$core"
  holds "$program" cpp-httplib 'httplib::' "$httplib"
done

echo "== Package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=TitleShelfBridge-$version-win64
stage=$build/package-stage
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
mkdir -p "$out"
python3 - "$stage" "$name" "$out/$name.zip" "$SOURCE_DATE_EPOCH" <<'PY'
import os, sys, time, zipfile
stage, top, target, epoch = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
entries = []
for folder, dirs, files in os.walk(os.path.join(stage, top)):
    relative = os.path.relpath(folder, stage).replace(os.sep, "/")
    entries.append(relative + "/")
    entries.extend(relative + "/" + f for f in files)
with zipfile.ZipFile(target, "w") as zout:
    for name in sorted(entries):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.create_system = 3
        if name.endswith("/"):
            info.external_attr = (0o40755 << 16) | 0x10
            zout.writestr(info, b"")
            continue
        mode = 0o755 if name.lower().endswith((".exe", ".dll")) else 0o644
        info.external_attr = (0o100000 | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(os.path.join(stage, name), "rb") as f:
            zout.writestr(info, f.read(), compresslevel=9)
PY
# "<hash>  <name>", as sha256sum -c reads it from the folder of the zip.
(cd "$out" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "package: $out/$name.zip"
cat "$out/$name.zip.sha256"
