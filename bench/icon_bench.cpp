// Icon benchmarks against peers measured in the same run.
//
// 1. A cached "icafe8" icon lookup (the vendor file checked, the cache file
//    found and read) against reading the same file into memory (goal: the
//    lookup_to_read counter at most 1.2), and against the floor of the two
//    file-system lookups the order of the places requires.
// 2. The first extraction of a program's 256-pixel PNG icon (file read, PE
//    resources walked, PNG decoded, placed, scanned, cropped, encoded)
//    against libpng decoding and re-encoding the same PNG image.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstring>

#include "icons/icon_resolver.h"
#include "platform/files.h"
#include "platform/shell_icon.h"
#include "platform/system.h"
#include "tests/support/ico_writer.h"
#include "tests/support/pe_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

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

struct CachedIcon {
  tsb::test::TempDir dir;
  tsb::GameStore store;
  tsb::EyooIconLibrary eyoo;
  tsb::Logger logger;
  std::u16string cacheFile;

  CachedIcon() {
    tsb::MapDriveLetter(u'B', dir.MakeDir(u"B"));
    store.SetProgramPath(tsb::kKindIcafe8, u"B:\\NBMSClient\\BarClientView.exe");
    cacheFile =
        dir.WriteFile(u"cache\\$web\\appicon\\77.png", tsb::test::EncodePngForTest(Picture256()));
  }

  bool Lookup(std::vector<std::uint8_t>& out) {
    tsb::IconContext context{store, eyoo, logger, dir.Sub(u"cache")};
    std::string contentType;
    return tsb::GetGameIconPath(context, "77", "icafe8", out, contentType);
  }
};

void BM_CachedIconLookup(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!fixture.Lookup(out)) state.SkipWithError("lookup failed");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_CachedIconLookup);

void BM_PlainCacheFileRead(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (tsb::ReadFileBytes(fixture.cacheFile, out) <= 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainCacheFileRead);

void BM_CachedLookupToReadRatio(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  double readSeconds = 0;
  double lookupSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    tsb::ReadFileBytes(fixture.cacheFile, out);
    auto middle = Clock::now();
    fixture.Lookup(out);
    auto end = Clock::now();
    readSeconds += std::chrono::duration<double>(middle - start).count();
    lookupSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["lookup_to_read"] = lookupSeconds / readSeconds;
}
BENCHMARK(BM_CachedLookupToReadRatio);

// The file-system work the lookup cannot avoid: learning that the vendor's
// own file is absent, then reading the cache file.
void BM_CachedLookupToFloorRatio(benchmark::State& state) {
  CachedIcon fixture;
  std::vector<std::uint8_t> out;
  const std::u16string vendorFile = u"B:\\BCData\\15113\\IcoResource\\Resource\\77.png";
  double floorSeconds = 0;
  double lookupSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(tsb::PathExists(vendorFile));
    tsb::ReadFileBytes(fixture.cacheFile, out);
    auto middle = Clock::now();
    fixture.Lookup(out);
    auto end = Clock::now();
    floorSeconds += std::chrono::duration<double>(middle - start).count();
    lookupSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["lookup_to_floor"] = lookupSeconds / floorSeconds;
}
BENCHMARK(BM_CachedLookupToFloorRatio);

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

// The peer: libpng's simplified API decoding the icon's PNG to BGRA and
// encoding it again.
bool LibpngRoundTrip(const std::string& in, std::string& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, in.data(), in.size())) return false;
  image.format = PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  out.assign(size, '\0');
  bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr) != 0;
  out.resize(size);
  png_image_free(&image);
  return ok;
}

void BM_FirstExtraction(benchmark::State& state) {
  ProgramIcon fixture;
  std::string png;
  for (auto _ : state) {
    if (!tsb::GetFileIconPng(fixture.program, png)) state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_FirstExtraction)->Unit(benchmark::kMillisecond);

void BM_LibpngDecodeEncode(benchmark::State& state) {
  ProgramIcon fixture;
  std::string png;
  for (auto _ : state) {
    if (!LibpngRoundTrip(fixture.png, png)) state.SkipWithError("libpng failed");
    benchmark::DoNotOptimize(png.data());
  }
}
BENCHMARK(BM_LibpngDecodeEncode)->Unit(benchmark::kMillisecond);

void BM_ExtractionToLibpngRatio(benchmark::State& state) {
  ProgramIcon fixture;
  std::string png;
  double libpngSeconds = 0;
  double extractionSeconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    LibpngRoundTrip(fixture.png, png);
    auto middle = Clock::now();
    tsb::GetFileIconPng(fixture.program, png);
    auto end = Clock::now();
    libpngSeconds += std::chrono::duration<double>(middle - start).count();
    extractionSeconds += std::chrono::duration<double>(end - middle).count();
  }
  state.counters["extraction_to_libpng"] = extractionSeconds / libpngSeconds;
}
BENCHMARK(BM_ExtractionToLibpngRatio)->Unit(benchmark::kMillisecond);

}  // namespace
