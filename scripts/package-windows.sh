#!/usr/bin/env bash
# Builds the Windows package: TitleShelfBridge.dll (release build), the
# sample Hearthlift.ini with every setting commented, and the integrator's
# guide, zipped as out/TitleShelfBridge-<version>-win64.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/windows-release

bash scripts/build-win-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTSB_WERROR=ON -DTSB_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target TitleShelfBridge

version=$(sed -n 's/^project(TitleShelfBridge VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=out/TitleShelfBridge-$version-win64
rm -rf "$stage" "$stage.zip"
mkdir -p "$stage"
cp "$build/bin/TitleShelfBridge.dll" "$stage/"
x86_64-w64-mingw32-strip --strip-unneeded "$stage/TitleShelfBridge.dll"
sed 's/$/\r/' packaging/Hearthlift.ini >"$stage/Hearthlift.ini"
cp docs/integrator-guide.md "$stage/"
(cd out && python3 -m zipfile -c "$(basename "$stage").zip" "$(basename "$stage")")
echo "package: $stage.zip"
