// UTF-8 <-> UTF-16 conversion speed (code page 65001) against glibc's iconv
// on the same 1 MiB of mixed ASCII and Chinese text, in the same run. The
// "ratio" counters are our throughput divided by iconv's.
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

void Report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void BM_ToWide_Ours(benchmark::State& state) {
  const std::string& text = MixedText();
  for (auto _ : state) {
    auto wide = tsb::ToWide(tsb::kCpUtf8, text);
    benchmark::DoNotOptimize(wide);
  }
  Report(state, text.size());
}

void BM_ToWide_Iconv(benchmark::State& state) {
  const std::string& text = MixedText();
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string out(text.size() * 2, '\0');
  for (auto _ : state) {
    std::size_t n = IconvConvert(cd, text.data(), text.size(), out);
    benchmark::DoNotOptimize(n);
  }
  iconv_close(cd);
  Report(state, text.size());
}

void BM_ToNarrow_Ours(benchmark::State& state) {
  const std::u16string& wide = MixedWide();
  for (auto _ : state) {
    auto narrow = tsb::ToNarrow(tsb::kCpUtf8, wide);
    benchmark::DoNotOptimize(narrow);
  }
  Report(state, MixedText().size());
}

void BM_ToNarrow_Iconv(benchmark::State& state) {
  const std::u16string& wide = MixedWide();
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  std::string out(wide.size() * 3, '\0');
  for (auto _ : state) {
    std::size_t n =
        IconvConvert(cd, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out);
    benchmark::DoNotOptimize(n);
  }
  iconv_close(cd);
  Report(state, MixedText().size());
}

}  // namespace

BENCHMARK(BM_ToWide_Ours);
BENCHMARK(BM_ToWide_Iconv);
BENCHMARK(BM_ToNarrow_Ours);
BENCHMARK(BM_ToNarrow_Iconv);

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(
      argc, argv, "bytes_per_second",
      {{"ToWide 65001, ours / iconv", "BM_ToWide_Ours", "BM_ToWide_Iconv"},
       {"ToNarrow 65001, ours / iconv", "BM_ToNarrow_Ours", "BM_ToNarrow_Iconv"}});
}
