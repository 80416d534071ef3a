// UTF-8 <-> UTF-16 conversion (code page 65001) against glibc's iconv on the
// same text, one conversion of each side per round: 1 MiB of one mixed
// ASCII and Chinese catalogue line repeated, 1 MiB of varied catalogue
// names (`…Varied`), and the names one conversion each (`…Names`), as the
// readers and the answers convert them. The ratio line is our time over
// iconv's; its inverse is the speed-up. iconv writes into a buffer sized in
// advance, ours returns a new string, as the callers need. The same
// conversions of the repeated line are also run through the codec drivers
// with each codec the machine has (scalar, SSE2, SSSE3, AVX2).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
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

/// The characters of a UTF-8 text, each as its own string.
std::vector<std::string> Characters(std::string_view utf8) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t end = i + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    characters.emplace_back(utf8.substr(i, end - i));
    i = end;
  }
  return characters;
}

/// 20,000 game names as the vendors' catalogues hold them, the same in
/// every run: a third ASCII (words, digits, punctuation), a third Chinese,
/// a third both mixed (a Chinese title with an ASCII tag or edition,
/// full-width brackets); each 2 to 60 characters long.
const std::vector<std::string>& CatalogueNames() {
  static const std::vector<std::string> names = [] {
    const char* const words[] = {
        "Counter-Strike", "League", "of", "Legends", "World", "Warcraft", "Dota", "2", "PUBG",
        "Battle", "Online", "Global", "Offensive", "Apex", "Heroes", "Star", "Racing", "Arena",
        "Edition", "III", "HD", "Remastered", "Client", "Launcher", "QQ", "CF", "LOL", "DNF",
        "GTA", "V", "2077", "Forza", "Horizon", "5", "Valorant", "Warframe", "Rust", "Minecraft",
        "Java", "Steam", "WeGame", "x64", "v1.0.3", "(Beta)", "&", "Co.", "Ltd."};
    const std::vector<std::string> han = Characters(
        "英雄联盟穿越火线地下城与勇士王者荣耀和平精英逆战梦幻西游大话问道剑网三天涯明月刀永劫"
        "无间原神崩坏星穹铁道网络游戏单机竞技休闲棋牌对战平台国服怀旧版官方客户端启动器传奇魔兽"
        "世界炉石传说守望先锋三国志战略版街头篮球跑跑卡丁车劲舞团龙之谷天龙八部诛仙完美");
    const std::vector<std::string> marks = Characters("：（）·—、《》，！");
    std::mt19937 random(20270104);
    auto pick = [&random](std::size_t count) { return random() % count; };
    std::vector<std::string> all;
    for (int i = 0; i < 20000; ++i) {
      const std::size_t length = 2 + pick(59);
      const std::size_t kind = pick(3);
      std::string name;
      std::size_t characters = 0;
      while (characters < length) {
        std::string piece;
        if (kind == 0 || (kind == 2 && characters > 0 && pick(3) == 0)) {
          piece = (characters > 0 ? " " : "") + std::string(words[pick(std::size(words))]);
        } else if (kind == 2 && pick(8) == 0) {
          piece = marks[pick(marks.size())];
        } else {
          piece = han[pick(han.size())];
        }
        const std::size_t pieceCharacters = Characters(piece).size();
        if (characters + pieceCharacters > length) {
          // Cut an ASCII piece to fit; a character is one unit anyway.
          piece = piece.substr(0, length - characters);
        }
        name += piece;
        characters += Characters(piece).size();
      }
      all.push_back(std::move(name));
    }
    return all;
  }();
  return names;
}

/// The names one after another, a line each, up to 1 MiB.
const std::string& VariedText() {
  static const std::string text = [] {
    std::string all;
    for (std::size_t i = 0; all.size() < (1u << 20); ++i) {
      all += CatalogueNames()[i % CatalogueNames().size()];
      all += "\r\n";
    }
    return all;
  }();
  return text;
}

const std::u16string& VariedWide() {
  static const std::u16string wide = *tsb::ToWide(tsb::kCpUtf8, VariedText());
  return wide;
}

const std::vector<std::u16string>& WideNames() {
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> all;
    for (const std::string& name : CatalogueNames()) all.push_back(*tsb::ToWide(tsb::kCpUtf8, name));
    return all;
  }();
  return names;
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
void RunToWide(benchmark::State& state, const std::string& text, Convert&& convert) {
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
void RunToNarrow(benchmark::State& state, const std::u16string& wide, Convert&& convert) {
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

std::optional<std::u16string> OurToWide(const std::string& text) {
  return tsb::ToWide(tsb::kCpUtf8, text);
}

std::optional<std::string> OurToNarrow(const std::u16string& wide) {
  return tsb::ToNarrow(tsb::kCpUtf8, wide);
}

void BM_ToWide(benchmark::State& state) {
  RunToWide(state, MixedText(), OurToWide);
}

void BM_ToNarrow(benchmark::State& state) {
  RunToNarrow(state, MixedWide(), OurToNarrow);
}

void BM_ToWideVaried(benchmark::State& state) {
  RunToWide(state, VariedText(), OurToWide);
}

void BM_ToNarrowVaried(benchmark::State& state) {
  RunToNarrow(state, VariedWide(), OurToNarrow);
}

/// Every name converted on its own by `convert` against iconv converting it
/// from `from` to `to` (reset and one conversion per name, into a buffer
/// sized for the longest), all names per round.
template <typename Name, typename Convert>
void RunNames(benchmark::State& state, const std::vector<Name>& names, const char* to,
              const char* from, Convert&& convert) {
  iconv_t cd = iconv_open(to, from);
  std::string out(512, '\0');
  tsb::bench::RunInterleaved(
      state,
      [&] {
        for (const Name& name : names) {
          auto converted = convert(name);
          benchmark::DoNotOptimize(converted);
        }
      },
      [&] {
        for (const Name& name : names) {
          std::size_t n = IconvConvert(cd, reinterpret_cast<const char*>(name.data()),
                                       name.size() * sizeof name[0], out);
          benchmark::DoNotOptimize(n);
        }
      });
  iconv_close(cd);
  state.counters["names"] = static_cast<double>(names.size());
}

void BM_ToWideNames(benchmark::State& state) {
  RunNames(state, CatalogueNames(), "UTF-16LE", "UTF-8", OurToWide);
}

void BM_ToNarrowNames(benchmark::State& state) {
  RunNames(state, WideNames(), "UTF-8", "UTF-16LE", OurToNarrow);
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
  RunToWide(state, MixedText(), [&codec](const std::string& text) {
    return ThroughBuffer<char16_t>(text.size(), [&](char16_t*& o, char16_t* outEnd) {
      const auto* p = reinterpret_cast<const unsigned char*>(text.data());
      tsb::utf_blocks::DecodeUtf8(codec, false, p, p + text.size(), o, outEnd);
    });
  });
}

void BM_ToNarrowCodec(benchmark::State& state) {
  const auto& codec = CodecOf(state);
  RunToNarrow(state, MixedWide(), [&codec](const std::u16string& wide) {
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
BENCHMARK(BM_ToWideVaried)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrowVaried)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToWideNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrowNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToWideCodec)->Apply(EveryCodec)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToNarrowCodec)->Apply(EveryCodec)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return tsb::bench::RunWithRatios(argc, argv);
}
