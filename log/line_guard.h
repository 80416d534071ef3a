// What the log file receives of a line's text: control characters made
// visible, the text cut at a fixed length, and a line that keeps coming
// written once per interval with a count of the repeats left out.
//
// A line's text (its tag and message, everything after the time and thread
// id) may carry values from outside: a kind or an id from a request, a web
// page, a file name. Whatever they hold, a line stays one line of bounded
// length, and a flood of the same line costs the file one line a minute.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tsb {

/// Most units of a line's text that the file receives, escapes included; a
/// longer text is cut there and ends in kCutMarker.
inline constexpr std::size_t kMaxLineText = 1024;
inline constexpr std::u16string_view kCutMarker = u"...[cut]";

/// Most units of a message worth queueing: one more than a line can show,
/// so that the writer still sees the text was longer and marks the cut.
inline constexpr std::size_t kQueuedMessageUnits = kMaxLineText + 1;

/// True for the units a line shows as escapes: C0 controls (CR and LF
/// among them), DEL, C1 controls, the line and paragraph separators, and
/// the bidirectional embedding, override and isolate controls, each of which
/// can break a line or make it read as another.
bool IsEscapedInLog(char16_t unit);

/// The text as the file shows it: `text` itself when it holds nothing to
/// escape and fits, otherwise its shown form written into `scratch`. CR, LF
/// and TAB become \r \n \t, other units below 0x80 \xHH, the rest \uHHHH
/// (a backslash stays as it is: paths are full of them). The form is cut at
/// kMaxLineText units without splitting an escape or a surrogate pair, and
/// kCutMarker follows a cut.
std::u16string_view GuardLineText(std::u16string_view text, std::u16string& scratch);

/// Seconds in which a line that repeats is written once.
inline constexpr std::int64_t kRepeatWindowSeconds = 60;

/// The count of repeats of one line left out: the line's shown text, and the
/// prefix and time of the last repeat left out.
struct RepeatCount {
  std::u16string_view prefix;
  std::u16string_view text;
  std::int64_t time = 0;
  std::uint64_t count = 0;
};

/// Appends the note that a count line ends in: " [repeated N more times]"
/// (" [repeated 1 more time]" for one).
void AppendRepeatNote(std::u16string& line, std::uint64_t count);

/// Tells which lines to write: a line whose shown text was written less
/// than kRepeatWindowSeconds before (by the lines' times) is left out and
/// counted; the next one after the window is written again. A count is
/// reported when its window has passed (seen from any later line's time),
/// when its line is pushed out by other lines (the filter remembers the
/// texts of kRepeatSlots recent lines), by ReportAll, and once a window by
/// ReportPaused. Lines are compared by their shown text alone, so the same
/// line from different threads counts as a repeat.
class RepeatFilter {
 public:
  static constexpr std::size_t kRepeatSlots = 16;
  using Report = std::function<void(const RepeatCount&)>;

  /// True when the line is to be written. Counts that are due are given to
  /// `report` first.
  bool Admit(std::int64_t time, std::u16string_view prefix, std::u16string_view text,
             const Report& report);
  /// Gives every count not yet reported to `report`; the lines stay
  /// remembered, so their repeats within the window are still left out.
  void ReportAll(const Report& report);
  /// The same when a burst of lines has paused, but for each line at most
  /// once a window: lines that come in bursts with short pauses between
  /// them get one count line at the first pause and the rest at the end of
  /// the window, not one at every pause.
  void ReportPaused(const Report& report);

 private:
  struct Slot {
    std::size_t hash = 0;
    std::u16string text;
    std::int64_t windowStart = 0;
    std::uint64_t lastUse = 0;  // 0: the slot is free
    std::uint64_t leftOut = 0;
    bool reportedInPause = false;  // ReportPaused has reported this window
    std::int64_t lastLeftOutTime = 0;
    std::u16string lastLeftOutPrefix;
  };
  static void ReportSlot(Slot& slot, const Report& report);

  Slot slots_[kRepeatSlots];
  std::uint64_t uses_ = 0;
};

}  // namespace tsb
