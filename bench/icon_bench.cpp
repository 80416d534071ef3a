// Icon benchmarks against peers, interleaved in one loop:
//
// 1. A cached "icafe8" icon lookup (the vendor file checked, the cache file
//    found and read) against reading the same file into memory, against
//    the floor of the vendor file's failed check plus that read, against
//    those two calls on folders made once, as the lookup makes them, and
//    against the system calls themselves: stat of the vendor file, then
//    open, fstat, one read and close of the cache file.
// 2. The first extraction of a program's 256-pixel PNG icon (file read, PE
//    resources walked, PNG decoded, placed, scanned, cropped, encoded)
//    against libpng decoding and re-encoding the same PNG image.
//
// The ratio lines give our time over the peer's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/png_peer.h"
#include "bench/ratio_reporter.h"
#include "icons/icon_resolver.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/shell_icon.h"
#include "tests/support/temp_dir.h"
#include "tools/fixtures/ico_writer.h"
#include "tools/fixtures/pe_writer.h"

namespace {

tsb::test::TestImage Picture256() {
  tsb::test::TestImage image = tsb::test::MakeImage(256, 256, 0);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 256; ++x) {
      auto v = static_cast<std::uint32_t>(x * 7 + y * 13);
      image.SetPixel(x, y, ((v & 0xFF) << 24) | (v * 2654435761u >> 8));
    }
  }
  return image;
}

// The vendor's own file for the game, which the lookup finds absent.
constexpr char16_t kVendorIcon[] = u"B:\\BCData\\15113\\IcoResource\\Resource\\77.png";

struct CachedIcon {
  tsb::test::TempDir dir;
  tsb::GameStore store;
  tsb::EyooIconLibrary eyoo;
  tsb::Logger logger;
  tsb::IconFolders folders;
  std::u16string cacheFile;
  std::u16string cacheRoot;

  // As on a machine whose "/list" has settled the kind, which is when the
  // front end asks for icons.
  CachedIcon() {
    tsb::MapDriveLetter(u'B', dir.MakeDir(u"B"));
    store.SetProgramPath(tsb::DisklessKind::kIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
    store.SetCurrentKind(tsb::DisklessKind::kIcafe8);
    cacheFile =
        dir.WriteFile(u"cache\\$web\\appicon\\77.png", tsb::test::EncodePngForTest(Picture256()));
    cacheRoot = dir.Sub(u"cache");
  }

  bool Lookup(std::vector<std::uint8_t>& out) {
    tsb::IconContext context{store, eyoo, logger, cacheRoot, &folders};
    return tsb::GetGameIconPath(context, "77", "icafe8", out);
  }
};

void BM_CachedLookupToRead(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  bool ok = true;
  tsb::bench::RunInterleaved(
      state, [&] { ok = fixture.Lookup(out) && ok; },
      [&] { ok = tsb::ReadFileBytes(fixture.cacheFile, out) > 0 && ok; }, 16);
  if (!ok) state.SkipWithError("a lookup or read failed");
}
BENCHMARK(BM_CachedLookupToRead)->Unit(benchmark::kMicrosecond);

// The file-system work the lookup cannot avoid: learning that the vendor's
// own file is absent, then reading the cache file.
void BM_CachedLookupToFloor(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  bool ok = true;
  tsb::bench::RunInterleaved(
      state, [&] { ok = fixture.Lookup(out) && ok; },
      [&] {
        benchmark::DoNotOptimize(tsb::PathExists(kVendorIcon));
        ok = tsb::ReadFileBytes(fixture.cacheFile, out) > 0 && ok;
      },
      16);
  if (!ok) state.SkipWithError("a lookup or read failed");
}
BENCHMARK(BM_CachedLookupToFloor)->Unit(benchmark::kMicrosecond);

// The same two file-system calls on folders made once, as the lookup makes
// its calls: what the lookup adds above the calls themselves (the id, the
// kind, finding its folders).
void BM_CachedLookupToFolderCalls(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  const tsb::FileFolder vendorFolder(u"B:\\BCData\\15113\\IcoResource\\Resource");
  const tsb::FileFolder cacheFolder(fixture.cacheRoot + u"\\$web\\appicon");
  bool ok = true;
  tsb::bench::RunInterleaved(
      state, [&] { ok = fixture.Lookup(out) && ok; },
      [&] {
        benchmark::DoNotOptimize(vendorFolder.Exists(u"77", u".png"));
        ok = cacheFolder.ReadBytes(u"77", u".png", out) > 0 && ok;
      },
      16);
  if (!ok) state.SkipWithError("a lookup or read failed");
}
BENCHMARK(BM_CachedLookupToFolderCalls)->Unit(benchmark::kMicrosecond);

// The least the lookup's system calls can be, made directly (the benchmark
// runs on the POSIX backend only): stat finds the vendor's file absent; the
// cache file is opened, its size taken with fstat, read with one read into
// the same vector and closed.
bool SystemCallLookup(const std::string& vendorFile, const std::string& cacheFile,
                      std::vector<std::uint8_t>& out) {
  struct stat info;
  if (::stat(vendorFile.c_str(), &info) == 0) return false;
  const int fd = ::open(cacheFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fstat(fd, &info) == 0 && info.st_size > 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(info.st_size));
    ok = ::read(fd, out.data(), out.size()) == info.st_size;
  }
  ::close(fd);
  return ok;
}

void BM_CachedLookupToSystemCalls(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  const std::string vendorFile =
      tsb::ToNativeFileName(kVendorIcon).value_or("");
  const std::string cacheFile = tsb::ToNativeFileName(fixture.cacheFile).value_or("");
  bool ok = !vendorFile.empty() && !cacheFile.empty();
  tsb::bench::RunInterleaved(
      state, [&] { ok = fixture.Lookup(out) && ok; },
      [&] { ok = SystemCallLookup(vendorFile, cacheFile, out) && ok; }, 16);
  if (!ok) state.SkipWithError("a lookup or read failed");
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_CachedLookupToSystemCalls)->Unit(benchmark::kMicrosecond);

struct ProgramIcon {
  tsb::test::TempDir dir;
  std::u16string program;
  std::string png;

  ProgramIcon() {
    tsb::test::IcoEntry entry{Picture256(), tsb::test::IcoEncoding::kPng};
    png = tsb::test::IconImageData(entry);
    program = dir.WriteFile(u"game.exe", tsb::test::WritePeWithIcons({{entry}}));
  }
};

void BM_ExtractionToLibpng(benchmark::State& state) {
  ProgramIcon fixture;
  std::string png;
  bool ok = true;
  tsb::bench::RunInterleaved(
      state, [&] { ok = tsb::GetFileIconPng(fixture.program, png) && ok; },
      [&] { ok = tsb::bench::LibpngRoundTrip(fixture.png, png) && ok; });
  if (!ok) state.SkipWithError("an extraction or a round trip failed");
}
BENCHMARK(BM_ExtractionToLibpng)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
