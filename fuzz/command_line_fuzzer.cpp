// Fuzzes the Windows command-line splitter and the Steam manifest scan.
//
// The splitter: any line gives at least the program name, and its arguments
// quoted again by QuoteArgument split to the same arguments. The scan: a manifest whose name the bytes make gives the
// id that the digits after its underscore spell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_folder.h"
#include "online/steam_library.h"
#include "platform/command_line.h"
#include "platform/decimal.h"
#include "platform/files.h"
#include "platform/path.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void SplitAgrees(const std::u16string& line) {
  const std::vector<std::u16string> args = tsb::SplitCommandLine(line);
  Check(!args.empty());
  // A program name with a quote cannot be written back in quotes.
  if (args[0].find(u'"') != std::u16string::npos) return;
  std::u16string again = u"\"" + args[0] + u"\"";
  for (std::size_t i = 1; i < args.size(); ++i) again += u" " + tsb::QuoteArgument(args[i]);
  Check(tsb::SplitCommandLine(again) == args);
}

// The bytes as a manifest name part: letters, digits, a few marks.
std::u16string NamePart(const std::uint8_t* data, std::size_t size) {
  static constexpr char16_t kAlphabet[] = u"0123456789 _-.abcXYZ";
  std::u16string part;
  for (std::size_t i = 0; i < size && part.size() < 64; ++i) {
    part.push_back(kAlphabet[data[i] % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
  }
  return part;
}

void ScanAgrees(const std::uint8_t* data, std::size_t size) {
  static const std::u16string folder = tsb::fuzz::ScratchFolder(u"steam");
  static std::u16string written;
  if (!written.empty()) tsb::RemoveFile(written);
  const std::u16string part = NamePart(data, size);
  written = tsb::JoinPath(folder, u"appmanifest_" + part + u".acf");
  if (!tsb::WriteAll(written, "x", 1)) {
    written.clear();
    return;  // a name the file system refuses ("." alone, say)
  }
  // Only digits right after the first underscore count.
  const std::uint32_t expected =
      !part.empty() && part[0] >= u'0' && part[0] <= u'9'
          ? tsb::ParseLeadingDecimal<std::uint32_t>(std::u16string_view(part))
          : 0;
  Check(tsb::FindSteamAppId(folder + u"\\") == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string line(size / 2, u'\0');
  for (std::size_t i = 0; i < line.size(); ++i) {
    line[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  }
  SplitAgrees(line);
  ScanAgrees(data, size);
  return 0;
}
