#!/usr/bin/env bash
# Builds the integrator's package for Windows x64 with CPack (cmake/Packaging.cmake):
#
#   out/TitleShelfBridge-<version>-win64.zip         the plug-in, titleshelf_doctor.exe,
#                                                    the development host, tools\fbe.exe,
#                                                    sample\Hearthlift.ini, docs, LICENSE,
#                                                    THIRD-PARTY-NOTICES.txt
#   out/TitleShelfBridge-<version>-win64.zip.sha256  its SHA-256
#
# The same sources give the same zip byte for byte: every file carries the
# time of the last commit (or SOURCE_DATE_EPOCH when set), fixed permissions
# and a fixed order, and the programs carry no link time.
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

echo "== Package"
rm -rf "$build/package"
(cd "$build" && cpack -G ZIP --config CPackConfig.cmake >/dev/null)
mkdir -p "$out"
for f in "$build"/package/TitleShelfBridge-*-win64.zip; do
  name=$(basename "$f")
  # CPack lists the files in the order the file system hands them out and
  # records the builder's user ids; the zip is written again with the entries
  # sorted by name, the fixed time, fixed permissions and no user ids.
  python3 - "$f" "$out/$name" "$SOURCE_DATE_EPOCH" <<'PY'
import sys, time, zipfile
source, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w") as zout:
    for name in sorted(zin.namelist()):
        info = zipfile.ZipInfo(name, date_time=stamp)
        info.create_system = 3
        if name.endswith("/"):
            info.external_attr = (0o40755 << 16) | 0x10
            zout.writestr(info, b"")
            continue
        mode = 0o755 if name.lower().endswith((".exe", ".dll")) else 0o644
        info.external_attr = (0o100000 | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        zout.writestr(info, zin.read(name), compresslevel=9)
PY
  # "<hash>  <name>", as sha256sum -c reads it from the folder of the zip.
  (cd "$out" && sha256sum "$name" >"$name.sha256")
  echo "package: $out/$name"
  cat "$out/$name.sha256"
done
