// FindSteamAppId and SteamAppIdFinder: the id comes from a manifest's file
// name, never its content.
//
// A search's pattern is the folder's text followed by "appmanifest_*.acf".
// Its directory is the text up to the last separator, and its name pattern
// is the folder's last component (empty after a final separator) followed
// by "appmanifest_*.acf". Every such name pattern matches a subset of what
// "*appmanifest_*.acf" matches, so one search of a directory for that
// pattern reports, in the directory's own order, every name any of the
// folders searched there could report; the first of them that a folder's
// own pattern matches is the one its own search would report first. Short
// (8.3) names never match: the pattern's fixed part is 16 characters, more
// than a short name holds.
#include "online/steam_library.h"

#include <string>

#include "platform/decimal.h"
#include "platform/files.h"

namespace tsb {

namespace {

constexpr std::u16string_view kManifestStem = u"appmanifest_";
constexpr std::u16string_view kManifestEnd = u".acf";
constexpr std::u16string_view kManifestPattern = u"appmanifest_*.acf";
constexpr std::u16string_view kAnyManifestPattern = u"*appmanifest_*.acf";

// Searches whose whole pattern stays this short are far from every path
// length limit, so that a directory's search for kAnyManifestPattern fails
// or succeeds just as a folder's own search does.
constexpr std::size_t kShortPattern = 240;

/// The app id in a manifest's file name: the digits after its first
/// underscore.
std::uint32_t AppIdOfManifestName(std::u16string_view fileName) {
  const std::size_t underscore = fileName.find(u'_');
  if (underscore == std::u16string_view::npos) return 0;
  // Only digits count here: white space after the underscore gives 0.
  const std::u16string_view digits = fileName.substr(underscore + 1);
  if (digits.empty() || digits.front() < u'0' || digits.front() > u'9') return 0;
  return ParseLeadingDecimal<std::uint32_t>(digits);
}

/// A folder's search: its directory (up to and with the last separator) and
/// its last component, which begins the name pattern.
struct SearchParts {
  std::u16string_view directory;
  std::u16string_view tail;
};

/// The parts of `folder`'s search, or false where the name pattern would be
/// more than a literal text followed by "appmanifest_*.acf" (wildcards,
/// stream names, controls, a replaced unit) or the pattern is long, so that
/// only the folder's own search tells what it reports.
bool SplitSearch(std::u16string_view folder, SearchParts& parts) {
  const std::size_t separator = folder.find_last_of(u"\\/");
  if (separator == std::u16string_view::npos) return false;
  parts.directory = folder.substr(0, separator + 1);
  parts.tail = folder.substr(separator + 1);
  if (folder.size() + kManifestPattern.size() >= kShortPattern ||
      parts.directory.size() + kAnyManifestPattern.size() >= kShortPattern) {
    return false;
  }
  for (const char16_t c : parts.tail) {
    if (c < 0x20 || c == 0xFFFD ||
        std::u16string_view(u"*?<>\":|").find(c) != std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

enum class Match { kNo, kYes, kUnsure };

char16_t LowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

/// Units of scripts without letter case (CJK, kana, Hangul, surrogate
/// halves, private use): no system's case rules make two different ones
/// equal.
bool IsCaseless(char16_t c) {
  return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xF8FF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

/// Whether a name's unit `a` matches the pattern's literal unit `b` as a
/// directory search compares them, without case.
Match SameUnit(char16_t a, char16_t b) {
  if (a == b) return Match::kYes;
  const bool asciiA = a < 0x80;
  const bool asciiB = b < 0x80;
  if (asciiA && asciiB) return LowerAscii(a) == LowerAscii(b) ? Match::kYes : Match::kNo;
  if (asciiA != asciiB) {
    const char16_t ascii = asciiA ? a : b;
    const char16_t other = asciiA ? b : a;
    const bool letter = LowerAscii(ascii) >= u'a' && LowerAscii(ascii) <= u'z';
    // Outside ASCII only the dotless i, the long s and (in some tables) the
    // Kelvin sign compare equal to an ASCII letter.
    if (letter && (other == 0x0131 || other == 0x017F || other == 0x212A)) return Match::kUnsure;
    return Match::kNo;
  }
  return IsCaseless(a) && IsCaseless(b) ? Match::kNo : Match::kUnsure;
}

/// True when every unit of `text` compares with any other as ASCII case
/// rules alone say (ASCII and caseless units).
bool IsPlainText(std::u16string_view text) {
  for (const char16_t c : text) {
    if (c >= 0x80 && !IsCaseless(c)) return false;
  }
  return true;
}

/// `text` with its ASCII letters in lower case.
std::u16string LowerAsciiText(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = LowerAscii(c);
  return lower;
}

/// Whether `name` matches `tail` followed by "appmanifest_*.acf".
Match MatchManifestName(std::u16string_view name, std::u16string_view tail) {
  if (name.size() < tail.size() + kManifestStem.size() + kManifestEnd.size()) return Match::kNo;
  Match result = Match::kYes;
  // The literal parts sit at fixed places (one "*" between them), so one
  // unit that surely differs decides, whatever the unsure ones would give.
  auto same = [&](std::u16string_view literal, std::size_t at) {
    for (std::size_t i = 0; i < literal.size(); ++i) {
      const Match unit = SameUnit(name[at + i], literal[i]);
      if (unit == Match::kNo) return false;
      if (unit == Match::kUnsure) result = Match::kUnsure;
    }
    return true;
  };
  if (!same(tail, 0) || !same(kManifestStem, tail.size()) ||
      !same(kManifestEnd, name.size() - kManifestEnd.size())) {
    return Match::kNo;
  }
  return result;
}

}  // namespace

std::uint32_t FindSteamAppId(std::u16string_view folder) {
  std::u16string pattern(folder);
  pattern += kManifestPattern;
  std::u16string fileName;
  if (!FindFirstMatch(pattern, fileName)) return 0;
  return AppIdOfManifestName(fileName);
}

void SteamAppIdFinder::Expect(std::u16string_view folder) {
  SearchParts parts;
  if (!SplitSearch(folder, parts)) return;
  auto [entry, added] = directories_.try_emplace(std::u16string(parts.directory));
  Directory& directory = entry->second;
  if (added) {
    directory.firstTail.assign(parts.tail);
  } else if (directory.firstTail != parts.tail) {
    directory.shared = true;
  }
}

std::uint32_t SteamAppIdFinder::Find(std::u16string_view folder) {
  std::u16string key(folder);
  if (const auto known = found_.find(key); known != found_.end()) return known->second;
  const std::uint32_t id = Search(folder);
  found_.emplace(std::move(key), id);
  return id;
}

std::uint32_t SteamAppIdFinder::Search(std::u16string_view folder) {
  SearchParts parts;
  if (!SplitSearch(folder, parts)) return FindSteamAppId(folder);
  const auto entry = directories_.find(std::u16string(parts.directory));
  if (entry == directories_.end() || !entry->second.shared) return FindSteamAppId(folder);
  Directory& directory = entry->second;
  if (!directory.listed) List(parts.directory, directory);
  if (!directory.complete) return FindSteamAppId(folder);
  // Names compared one by one: all of them for a last component with units
  // beyond plain text, else those that the index cannot tell about and
  // that come before the index's first match.
  std::size_t first = directory.names.size();
  const bool plainTail = IsPlainText(parts.tail);
  if (plainTail) {
    if (const auto known = directory.firstByTail.find(LowerAsciiText(parts.tail));
        known != directory.firstByTail.end()) {
      first = known->second;
    }
  }
  // A name that matches decides; an unsure one before any sure match
  // leaves it to the folder's own search.
  auto decides = [&](std::size_t index, std::uint32_t& id) {
    const Match match = MatchManifestName(directory.names[index], parts.tail);
    if (match == Match::kNo) return false;
    id =
        match == Match::kYes ? AppIdOfManifestName(directory.names[index]) : FindSteamAppId(folder);
    return true;
  };
  std::uint32_t id = 0;
  if (plainTail) {
    for (const std::size_t index : directory.unsure) {
      if (index > first) break;
      if (decides(index, id)) return id;
    }
  } else {
    for (std::size_t index = 0; index < directory.names.size(); ++index) {
      if (decides(index, id)) return id;
    }
  }
  return first < directory.names.size() ? AppIdOfManifestName(directory.names[first]) : 0;
}

void SteamAppIdFinder::List(std::u16string_view path, Directory& directory) {
  directory.listed = true;
  directory.complete = true;
  std::u16string pattern(path);
  pattern += kAnyManifestPattern;
  ForEachMatch(pattern, [&directory](std::u16string_view name) {
    if (directory.names.size() == kMaxListedNames) {
      directory.complete = false;
      return false;
    }
    directory.names.emplace_back(name);
    return true;
  });
  if (!directory.complete) {
    directory.names = {};
    return;
  }
  // A plain name matches the pattern of each last component that, in lower
  // case, is its text before an "appmanifest_" that leaves room for ".acf",
  // when the name ends in ".acf".
  for (std::size_t index = 0; index < directory.names.size(); ++index) {
    const std::u16string& name = directory.names[index];
    if (!IsPlainText(name)) {
      directory.unsure.push_back(index);
      continue;
    }
    const std::u16string lower = LowerAsciiText(name);
    if (!lower.ends_with(kManifestEnd)) continue;
    for (std::size_t at = lower.find(kManifestStem);
         at != std::u16string::npos &&
         at + kManifestStem.size() + kManifestEnd.size() <= lower.size();
         at = lower.find(kManifestStem, at + 1)) {
      directory.firstByTail.try_emplace(lower.substr(0, at), index);
    }
  }
}

}  // namespace tsb
