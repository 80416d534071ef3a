// UTF-8 <-> UTF-16 conversion (code page 65001) against glibc's iconv on the
// same 1 MiB of mixed ASCII and Chinese text, one conversion of each side per
// round. The ratio line is our time over iconv's; its inverse is the
// speed-up. iconv writes into a buffer sized in advance, ours returns a new
// string, as the callers need. The same conversions are also run through
// the codec drivers with each codec the machine has (scalar, SSE2, SSSE3,
// AVX2).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/text.h"
#include "platform/utf_blocks.h"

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

/// `convert` (our side) and iconv converting the same UTF-8 text to UTF-16,
/// one of each per round.
template <typename Convert>
void RunToWide(benchmark::State& state, Convert&& convert) {
  const std::string& text = MixedText();
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::string out(text.size() * 2, '\0');
  tsb::bench::RunInterleaved(
      state,
      [&] {
        auto wide = convert(text);
        benchmark::DoNotOptimize(wide);
      },
      [&] {
        std::size_t n = IconvConvert(cd, text.data(), text.size(), out);
        benchmark::DoNotOptimize(n);
      });
  iconv_close(cd);
}

/// The same from UTF-16 to UTF-8.
template <typename Convert>
void RunToNarrow(benchmark::State& state, Convert&& convert) {
  const std::u16string& wide = MixedWide();
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  std::string out(wide.size() * 3, '\0');
  tsb::bench::RunInterleaved(
      state,
      [&] {
        auto narrow = convert(wide);
        benchmark::DoNotOptimize(narrow);
      },
      [&] {
        std::size_t n =
            IconvConvert(cd, reinterpret_cast<const char*>(wide.data()), wide.size() * 2, out);
        benchmark::DoNotOptimize(n);
      });
  iconv_close(cd);
}

void BM_ToWide(benchmark::State& state) {
  RunToWide(state, [](const std::string& text) { return tsb::ToWide(tsb::kCpUtf8, text); });
}

void BM_ToNarrow(benchmark::State& state) {
  RunToNarrow(state, [](const std::u16string& wide) { return tsb::ToNarrow(tsb::kCpUtf8, wide); });
}

/// The same conversions through the codec drivers with each codec the
/// machine has (scalar, SSE2, SSSE3 and AVX2 where present), as ToWide and
/// ToNarrow run them with the chosen one: into an uninitialised buffer of
/// the bound, then copied out at the exact length.
template <typename Char, typename Convert>
std::basic_string<Char> ThroughBuffer(std::size_t bound, Convert&& convert) {
  const std::unique_ptr<Char[]> buffer(new Char[bound]);
  Char* end = buffer.get();
  convert(end, buffer.get() + bound);
  return std::basic_string<Char>(buffer.get(), static_cast<std::size_t>(end - buffer.get()));
}

const tsb::utf_blocks::BlockCodec& CodecOf(benchmark::State& state) {
  const auto& codec = tsb::utf_blocks::AvailableCodecs()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(codec.name);
  return codec;
}

void BM_ToWideCodec(benchmark::State& state) {
  const auto& codec = CodecOf(state);
  RunToWide(state, [&codec](const std::string& text) {
    return ThroughBuffer<char16_t>(text.size(), [&](char16_t*& o, char16_t* outEnd) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      tsb::utf_blocks::DecodeUtf8(codec, false, p, p + text.size(), o, outEnd);
    });
  });
}

void BM_ToNarrowCodec(benchmark::State& state) {
  const auto& codec = CodecOf(state);
  RunToNarrow(state, [&codec](const std::u16string& wide) {
    return ThroughBuffer<char>(wide.size() * 3, [&](char*& o, char* outEnd) {
      const char16_t* p = wide.data();
      tsb::utf_blocks::EncodeUtf8(codec, false, p, p + wide.size(), o, outEnd);
    });
  });
}

void EveryCodec(benchmark::internal::Benchmark* bench) {
  for (std::size_t i = 0; i < tsb::utf_blocks::AvailableCodecs().size(); ++i) {
    bench->Arg(static_cast<std::int64_t>(i));
  }
}

}  // namespace

BENCHMARK(BM_ToWide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToWideCodec)->Apply(EveryCodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrowCodec)->Apply(EveryCodec)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
