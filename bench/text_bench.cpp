// UTF-8 <-> UTF-16 conversion (code page 65001) against glibc's iconv on the
// same 1 MiB of mixed ASCII and Chinese text, one conversion of each side per
// round. The ratio line is our time over iconv's; its inverse is the
// speed-up. iconv writes into a buffer sized in advance, ours returns a new
// string, as the callers need.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/text.h"

namespace {

const std::string& MixedText() {
  static const std::string text = [] {
    // Lines like a game catalogue: ASCII names and paths with Chinese titles.
    const std::string line =
        "D:\\Games\\LeagueOfLegends\\Client.exe \xE8\x8B\xB1\xE9\x9B\x84\xE8\x81\x94\xE7\x9B\x9F "
        "id=10086 \xE7\xBD\x91\xE7\xBB\x9C\xE6\xB8\xB8\xE6\x88\x8F type=moba\r\n";
    std::string all;
    while (all.size() < (1u << 20)) all += line;
    all.resize(1u << 20);
    // Do not end inside a character.
    while ((static_cast<unsigned char>(all.back()) & 0xC0) == 0x80) all.pop_back();
    if (static_cast<unsigned char>(all.back()) >= 0xC0) all.pop_back();
    return all;
  }();
  return text;
}

const std::u16string& MixedWide() {
  static const std::u16string wide = *tsb::ToWide(tsb::kCpUtf8, MixedText());
  return wide;
}

/// Converts with iconv into a buffer sized in advance; returns bytes out.
std::size_t IconvConvert(iconv_t cd, const char* in, std::size_t inSize, std::string& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPtr = const_cast<char*>(in);
  char* outPtr = out.data();
  std::size_t inLeft = inSize;
  std::size_t outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  return out.size() - outLeft;
}

/// Our conversion and iconv's of the same text, one of each per round.
void BM_ToWide(benchmark::State& state) {
  const std::string& text = MixedText();
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string out(text.size() * 2, '\0');
  tsb::bench::RunInterleaved(
      state,
      [&] {
        auto wide = tsb::ToWide(tsb::kCpUtf8, text);
        benchmark::DoNotOptimize(wide);
      },
      [&] {
        std::size_t n = IconvConvert(cd, text.data(), text.size(), out);
        benchmark::DoNotOptimize(n);
      });
  iconv_close(cd);
}

void BM_ToNarrow(benchmark::State& state) {
  const std::u16string& wide = MixedWide();
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  std::string out(wide.size() * 3, '\0');
  tsb::bench::RunInterleaved(
      state,
      [&] {
        auto narrow = tsb::ToNarrow(tsb::kCpUtf8, wide);
        benchmark::DoNotOptimize(narrow);
      },
      [&] {
        std::size_t n =
            IconvConvert(cd, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out);
        benchmark::DoNotOptimize(n);
      });
  iconv_close(cd);
}

}  // namespace

BENCHMARK(BM_ToWide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrow)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
