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
/// Seconds between two count lines of one line within its window.
inline constexpr std::int64_t kRepeatCountSeconds = 10;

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
/// reported at the first pause of the lines (ReportPaused), then at most
/// every kRepeatCountSeconds (at a pause, or at any later line), at the
/// latest when a later line shows its window has passed, when its line is
/// pushed out by other lines (the filter remembers the texts of
/// kRepeatSlots recent lines), and by ReportAll. Lines are compared by their
/// shown text alone, so the same line from different threads counts as a
/// repeat.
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
  /// Gives the counts that are due when the lines have paused: one not yet
  /// reported in its window, or reported kRepeatCountSeconds or more before
  /// the last line. Lines that come in bursts with short pauses between
  /// them so get a count line at the first pause and then one every
  /// kRepeatCountSeconds, not one at every pause.
  void ReportPaused(const Report& report);

 private:
  struct Slot {
    std::u16string text;
    std::int64_t windowStart = 0;
    std::uint64_t leftOut = 0;
    bool reported = false;  // a count has been reported in this window
    std::int64_t lastReport = 0;  // the line time of that report
    std::int64_t lastLeftOutTime = 0;
    std::u16string lastLeftOutPrefix;
  };
  void ReportSlot(Slot& slot, const Report& report);

  Slot slots_[kRepeatSlots];
  // Each slot's text hash and when it was last used (0: free), apart from
  // the slots so that the look for a line and for the slot to reuse reads
  // a few cache lines only.
  std::size_t hashes_[kRepeatSlots] = {};
  std::uint64_t lastUse_[kRepeatSlots] = {};
  std::uint64_t uses_ = 0;
  // Slots whose count is not yet reported: while there are none, a line
  // costs no look at the windows.
  std::size_t pending_ = 0;
  std::int64_t lastTime_ = 0;  // the time of the last line given to Admit
};

}  // namespace tsb
