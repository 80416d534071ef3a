// Escaping and cutting a line's text, and the filter of repeated lines.
#include "log/line_guard.h"

#include <algorithm>
#include <string>

namespace tsb {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

/// Writes the shown form of `unit` into `out` (room for 6 units) and
/// returns its length.
std::size_t ShownForm(char16_t unit, char16_t* out) {
  if (!IsEscapedInLog(unit)) {
    out[0] = unit;
    return 1;
  }
  out[0] = u'\\';
  switch (unit) {
    case u'\r':
      out[1] = u'r';
      return 2;
    case u'\n':
      out[1] = u'n';
      return 2;
    case u'\t':
      out[1] = u't';
      return 2;
    default:
      break;
  }
  if (unit < 0x80) {
    out[1] = u'x';
    out[2] = kHexDigits[unit >> 4];
    out[3] = kHexDigits[unit & 0xF];
    return 4;
  }
  out[1] = u'u';
  out[2] = kHexDigits[unit >> 12];
  out[3] = kHexDigits[(unit >> 8) & 0xF];
  out[4] = kHexDigits[(unit >> 4) & 0xF];
  out[5] = kHexDigits[unit & 0xF];
  return 6;
}

/// The length of the run at the start of `text` that needs no escape.
/// Printable ASCII, the most of nearly every line, is looked at eight units
/// at a time (a loop the compiler turns into vector compares).
std::size_t CleanPrefixLength(std::u16string_view text) {
  std::size_t clean = 0;
  while (clean + 8 <= text.size()) {
    unsigned outside = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      outside |= static_cast<char16_t>(text[clean + k] - 0x20) >= 0x5F ? 1u : 0u;
    }
    if (outside != 0) break;
    clean += 8;
  }
  while (clean < text.size() && !IsEscapedInLog(text[clean])) ++clean;
  return clean;
}

/// How far apart two line times are, however the clock moved.
std::int64_t Distance(std::int64_t a, std::int64_t b) {
  return a >= b ? a - b : b - a;
}

}  // namespace

bool IsEscapedInLog(char16_t unit) {
  if (unit >= 0x20 && unit < 0x7F) return false;
  return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || (unit >= 0x2028 && unit <= 0x202E) ||
         (unit >= 0x2066 && unit <= 0x2069);
}

std::u16string_view GuardLineText(std::u16string_view text, std::u16string& scratch) {
  const std::size_t clean = CleanPrefixLength(text);
  if (clean == text.size() && text.size() <= kMaxLineText) return text;

  scratch.clear();
  scratch.reserve(std::min(text.size(), kMaxLineText) + kCutMarker.size());
  std::size_t used = std::min(clean, kMaxLineText);
  // A cut right after a high surrogate would leave half a character.
  if (used < text.size() && used == kMaxLineText && used > 0 && IsHighSurrogate(text[used - 1]) &&
      IsLowSurrogate(text[used])) {
    --used;
  }
  scratch.append(text.substr(0, used));
  std::size_t next = used;
  bool cut = used < clean;
  while (!cut && next < text.size()) {
    char16_t form[6];
    const char16_t unit = text[next];
    std::size_t length = ShownForm(unit, form);
    std::size_t units = 1;
    if (IsHighSurrogate(unit) && next + 1 < text.size() && IsLowSurrogate(text[next + 1])) {
      form[1] = text[next + 1];
      length = 2;
      units = 2;
    }
    if (scratch.size() + length > kMaxLineText) {
      cut = true;
      break;
    }
    scratch.append(form, length);
    next += units;
  }
  if (cut) scratch.append(kCutMarker);
  return scratch;
}

void AppendRepeatNote(std::u16string& line, std::uint64_t count) {
  const std::string digits = std::to_string(count);
  line += u" [repeated ";
  line.append(digits.begin(), digits.end());
  line += count == 1 ? u" more time]" : u" more times]";
}

void RepeatFilter::ReportSlot(Slot& slot, const Report& report) {
  if (slot.leftOut == 0) return;
  report(RepeatCount{slot.lastLeftOutPrefix, slot.text, slot.lastLeftOutTime, slot.leftOut});
  slot.leftOut = 0;
  --pending_;
  slot.reported = true;
  slot.lastReport = lastTime_;
}

bool RepeatFilter::Admit(std::int64_t time, std::u16string_view prefix, std::u16string_view text,
                         const Report& report) {
  const std::size_t hash = std::hash<std::u16string_view>{}(text);
  lastTime_ = time;
  ++uses_;
  Slot* same = nullptr;
  for (std::size_t i = 0; i < kRepeatSlots; ++i) {
    if (hashes_[i] == hash && lastUse_[i] != 0 && slots_[i].text == text) {
      same = &slots_[i];
      lastUse_[i] = uses_;
      break;
    }
  }
  if (pending_ != 0) {
    for (Slot& slot : slots_) {
      if (&slot == same || slot.leftOut == 0) continue;
      // Its window has passed, or its last count is long enough ago.
      if (Distance(time, slot.windowStart) >= kRepeatWindowSeconds ||
          (slot.reported && Distance(time, slot.lastReport) >= kRepeatCountSeconds)) {
        ReportSlot(slot, report);
      }
    }
  }
  if (same != nullptr) {
    if (Distance(time, same->windowStart) < kRepeatWindowSeconds) {
      if (same->leftOut++ == 0) ++pending_;
      same->lastLeftOutTime = time;
      same->lastLeftOutPrefix.assign(prefix);
      return false;
    }
    ReportSlot(*same, report);
    same->windowStart = time;
    same->reported = false;
    return true;
  }
  // A new line takes the slot used longest ago, whose count goes first.
  std::size_t victim = 0;
  for (std::size_t i = 1; i < kRepeatSlots; ++i) {
    if (lastUse_[i] < lastUse_[victim]) victim = i;
  }
  Slot* oldest = &slots_[victim];
  ReportSlot(*oldest, report);
  hashes_[victim] = hash;
  lastUse_[victim] = uses_;
  oldest->text.assign(text);
  oldest->windowStart = time;
  oldest->reported = false;
  return true;
}

void RepeatFilter::ReportAll(const Report& report) {
  for (Slot& slot : slots_) ReportSlot(slot, report);
}

void RepeatFilter::ReportPaused(const Report& report) {
  for (Slot& slot : slots_) {
    if (!slot.reported || Distance(lastTime_, slot.lastReport) >= kRepeatCountSeconds ||
        Distance(lastTime_, slot.windowStart) >= kRepeatWindowSeconds) {
      ReportSlot(slot, report);
    }
  }
}

}  // namespace tsb
