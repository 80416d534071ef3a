// The hot-game lists of "icafe8" and "cloud", read from web pages and kept.
//
// Each list is fetched until one call produces a non-empty list; that list is
// published once under a mutex, flagged with release order, and from then on
// copied out without a request. Until then one call at a time fetches, and
// calls that come meanwhile wait a short time for its list instead of
// starting fetches of their own; a failed fetch is logged in one line and
// holds the next one back for a pause, so a service that never answers ties
// up one host thread, for the time limit of one transfer.
//
// The icafe8 page is read by the JSON reader's events, not into a document:
// the reader keeps the open containers (their depth bounded) and the ids of
// the section it is in, so the memory a page costs does not grow with it.
#include "online/hot_games.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "online/hot_games_testing.h"
#include "online/http_client.h"
#include "platform/clock.h"
#include "platform/decimal.h"
#include "platform/utf.h"

namespace tsb {

namespace {

constexpr std::string_view kHotSectionTitle = "热门游戏";
constexpr std::string_view kCloudLinkPrefix = "cgm://gid=";
// How much of a body that is not JSON the error line shows: enough to tell
// an error page from a truncated answer, never the whole of a large page.
constexpr std::size_t kLoggedBodyPrefix = 256;

// The first `limit` bytes of `text`, moved back to the start of a UTF-8
// sequence so that the cut does not split a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  return text.substr(0, cut);
}

// What a value of the icafe8 page is to the reader, by where it sits.
enum class Role : std::uint8_t {
  kRoot,        // the page's value
  kData,        // the root's first "data"
  kSection,     // an entry of "data"
  kTitle,       // a section's first "title"
  kDetails,     // a section's first "details"
  kEntry,       // an entry of "details"
  kResourceId,  // an entry's first "resourceId"
  kOther,       // anything else: read, checked, not kept
};

// One open array or object.
struct Frame {
  Role role = Role::kOther;
  bool object = false;
  // The role of an object's next member value, set by its key.
  Role next = Role::kOther;
  // Whether the member that counts has come: "data" in the root, "title"
  // and "details" in a section, "resourceId" in an entry.
  bool firstSeen = false;
  bool secondSeen = false;
};

// Reads the hot-games section out of the parser's events, keeping only the
// open containers (at most kMaxHotPageNesting), the ids of the section being
// read (at most the limit) and the few flags of where it is. "title" may
// follow "details" in a section, so a section's ids are held until the
// section ends and kept only when its title was the hot one.
class Icafe8PageHandler {
 public:
  Icafe8PageHandler(std::vector<std::string>& out, std::size_t limit) : out_(out), limit_(limit) {}

  bool Null() { return Value(Kind::kNull, 0, {}); }
  bool Bool(bool) { return Value(Kind::kOther, 0, {}); }
  bool Int(int value) { return Value(Kind::kInteger, Bits(value), {}); }
  bool Uint(unsigned value) { return Value(Kind::kInteger, value, {}); }
  bool Int64(std::int64_t value) { return Value(Kind::kInteger, Bits(value), {}); }
  bool Uint64(std::uint64_t value) { return Value(Kind::kInteger, value, {}); }
  bool Double(double) { return Value(Kind::kOther, 0, {}); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Value(Kind::kOther, 0, {}); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Value(Kind::kString, 0, std::string_view(text, length));
  }
  bool StartObject() { return Open(true); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(false); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    Frame& top = frames_[depth_ - 1];
    top.next = Role::kOther;
    switch (top.role) {
      case Role::kRoot:
        if (key == "data" && !top.firstSeen) {
          top.firstSeen = true;
          top.next = Role::kData;
        }
        break;
      case Role::kData:
        if (!hotFound_) top.next = Role::kSection;
        break;
      case Role::kSection:
        if (key == "title" && !top.firstSeen) {
          top.firstSeen = true;
          top.next = Role::kTitle;
        } else if (key == "details" && !top.secondSeen) {
          top.secondSeen = true;
          top.next = Role::kDetails;
        }
        break;
      case Role::kDetails:
        top.next = Role::kEntry;
        break;
      case Role::kEntry:
        if (key == "resourceId" && !top.firstSeen) {
          top.firstSeen = true;
          top.next = Role::kResourceId;
        }
        break;
      default:
        break;
    }
    return true;
  }

  bool rootNull() const { return rootNull_; }
  bool tooDeep() const { return tooDeep_; }
  std::size_t idsFound() const { return found_; }

 private:
  enum class Kind { kNull, kInteger, kString, kOther };

  // A negative integer keeps its 64 bits, read as unsigned.
  static std::uint64_t Bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

  // The role of the value that starts now.
  Role NextRole() {
    if (depth_ == 0) return Role::kRoot;
    Frame& top = frames_[depth_ - 1];
    if (top.object) {
      const Role role = top.next;
      top.next = Role::kOther;
      return role;
    }
    switch (top.role) {
      case Role::kData:
        return hotFound_ ? Role::kOther : Role::kSection;
      case Role::kDetails:
        return Role::kEntry;
      default:
        return Role::kOther;
    }
  }

  bool Value(Kind kind, std::uint64_t integer, std::string_view text) {
    switch (NextRole()) {
      case Role::kRoot:
        rootNull_ = kind == Kind::kNull;
        break;
      case Role::kTitle:
        sectionHot_ = kind == Kind::kString && text == kHotSectionTitle;
        break;
      case Role::kEntry:
        // An entry that is not an object has the number 0.
        AddId(0);
        break;
      case Role::kResourceId:
        if (kind == Kind::kString) {
          // Read as strtoull reads it: a larger value saturates.
          entryId_ = ParseLeadingDecimal<std::uint64_t>(text);
        } else {
          entryId_ = kind == Kind::kInteger ? integer : 0;
        }
        break;
      default:
        break;
    }
    return true;
  }

  bool Open(bool object) {
    if (depth_ == kMaxHotPageNesting) {
      tooDeep_ = true;
      return false;
    }
    Role role = NextRole();
    switch (role) {
      case Role::kRoot:
        if (!object) role = Role::kOther;
        break;
      case Role::kSection:
        if (object) {
          sectionHot_ = false;
          sectionIds_.clear();
          sectionFound_ = 0;
        } else {
          role = Role::kOther;
        }
        break;
      case Role::kTitle:
        sectionHot_ = false;
        role = Role::kOther;
        break;
      case Role::kEntry:
        if (object) {
          entryId_ = 0;
        } else {
          AddId(0);
          role = Role::kOther;
        }
        break;
      case Role::kResourceId:
        entryId_ = 0;
        role = Role::kOther;
        break;
      default:
        break;
    }
    frames_[depth_++] = Frame{role, object};
    return true;
  }

  bool Close() {
    const Role role = frames_[--depth_].role;
    if (role == Role::kEntry) {
      AddId(entryId_);
    } else if (role == Role::kSection && sectionHot_) {
      // Only the first section with the title counts.
      hotFound_ = true;
      found_ = sectionFound_;
      out_.reserve(out_.size() + sectionIds_.size());
      for (const std::uint64_t id : sectionIds_) out_.push_back(std::to_string(id));
    }
    return true;
  }

  void AddId(std::uint64_t id) {
    ++sectionFound_;
    if (sectionIds_.size() < limit_) sectionIds_.push_back(id);
  }

  std::vector<std::string>& out_;
  const std::size_t limit_;
  std::array<Frame, kMaxHotPageNesting> frames_{};
  std::size_t depth_ = 0;
  bool rootNull_ = false;
  bool tooDeep_ = false;
  bool hotFound_ = false;
  bool sectionHot_ = false;
  std::vector<std::uint64_t> sectionIds_;
  std::size_t sectionFound_ = 0;
  std::size_t found_ = 0;
  std::uint64_t entryId_ = 0;
};

// The process-wide kept list of one operation.
class KeptList {
 public:
  // Copies the kept list into `out` when there is one.
  bool CopyTo(std::vector<std::string>& out) const {
    if (!ready_.load(std::memory_order_acquire)) return false;
    out = ids_;
    return true;
  }

  // Keeps `ids` unless another call was first, then hands out the kept list,
  // so that concurrent first calls all answer with the same list.
  void Publish(const std::vector<std::string>& ids, std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ready_.load(std::memory_order_relaxed)) {
      ids_ = ids;
      ready_.store(true, std::memory_order_release);
    }
    out = ids_;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  std::vector<std::string> ids_;
};

}  // namespace

HotPageRead ParseIcafe8HotIds(std::string_view body, std::vector<std::string>& out,
                              std::size_t limit) {
  std::vector<std::string> ids;
  Icafe8PageHandler handler(ids, limit);
  rapidjson::MemoryStream bytes(body.data(), body.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
  rapidjson::Reader reader;
  // Text that is not UTF-8 is no JSON; the iterative parser keeps the
  // nesting off the host thread's stack, and the handler bounds it.
  const rapidjson::ParseResult parsed =
      reader.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag |
                   rapidjson::kParseIterativeFlag>(input, handler);
  HotPageRead read;
  if (parsed.IsError()) {
    read.problem = handler.tooDeep() ? HotPageProblem::kTooDeep : HotPageProblem::kNotJson;
    read.offset = parsed.Offset();
    read.reason = handler.tooDeep() ? "" : rapidjson::GetParseError_En(parsed.Code());
    return read;
  }
  if (handler.rootNull()) {
    read.problem = HotPageProblem::kNullRoot;
    return read;
  }
  read.idsFound = handler.idsFound();
  out.insert(out.end(), std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
  return read;
}

void ScanCloudHotIds(std::string_view page, std::vector<std::string>& out) {
  std::unordered_set<std::string_view> seen;
  std::size_t link = page.find(kCloudLinkPrefix);
  while (link != std::string_view::npos) {
    const std::size_t start = link + kCloudLinkPrefix.size();
    const std::size_t end = page.find('&', start);
    if (end == std::string_view::npos) break;
    const std::string_view id = page.substr(start, end - start);
    if (seen.insert(id).second && IsValidUtf8(id)) out.emplace_back(id);
    link = page.find(kCloudLinkPrefix, end);
  }
}

namespace {

// A hot-list service: the tag its log lines carry, its page's path and the
// setting that names its host.
struct ServiceRow {
  const char* tag;
  const char* path;
  std::string OnlineOptions::*host;
};

const ServiceRow& RowOf(HotService service) {
  static const ServiceRow kRows[] = {
      {"GetHotGames_ICAFE8", "/api/v2/indexPage", &OnlineOptions::icafe8ServiceHost},
      {"GetHotGames_CLOUD", "/yunChoicenessGameNew", &OnlineOptions::cloudServiceHost},
  };
  return kRows[service == HotService::kIcafe8 ? 0 : 1];
}

// Fetches and reads the page of `service` on `pool`, appending its ids (at
// most kMaxHotGames) to `ids`. Logs nothing and keeps nothing: the plug-in and
// the diagnosis tool both contact a service through this one function.
HotFetchOutcome FetchHotPage(CurlHandlePool& pool, const OnlineOptions& options, HotService service,
                             std::vector<std::string>& ids) {
  const ServiceRow& row = RowOf(service);
  HotFetchOutcome outcome;
  outcome.host = options.*row.host;
  outcome.caBundleConfigured = !options.caBundle.empty();
  outcome.caBundle = outcome.caBundleConfigured ? options.caBundle : BuiltInCaBundle();
  if (outcome.host.empty()) return outcome;
  outcome.url = "https://" + outcome.host + row.path;

  std::string body;
  HttpRequest request;
  request.body = &body;
  request.info = &outcome.transfer;
  const std::int32_t status = HttpGet(pool, outcome.url.c_str(), request);
  if (status <= 0 || request.result != 0) {
    outcome.status = HotFetchStatus::kTransferFailed;
    return outcome;
  }
  outcome.httpStatus = status;
  if (status != 200) {
    outcome.status = HotFetchStatus::kHttpStatus;
    return outcome;
  }
  outcome.pageBytes = body.size();
  const std::size_t before = ids.size();
  if (service == HotService::kIcafe8) {
    outcome.page = ParseIcafe8HotIds(body, ids);
    if (!outcome.page.ok()) {
      outcome.status = HotFetchStatus::kUnreadablePage;
      outcome.pageStart = Utf8Prefix(body, kLoggedBodyPrefix);
      return outcome;
    }
  } else {
    ScanCloudHotIds(body, ids);
    outcome.page.idsFound = ids.size() - before;
    // A page full of links must not make a list that every answer copies.
    if (outcome.page.idsFound > kMaxHotGames) ids.resize(before + kMaxHotGames);
  }
  outcome.hotGames = ids.size() - before;
  outcome.status = outcome.hotGames > 0 ? HotFetchStatus::kFound : HotFetchStatus::kNoHotGames;
  return outcome;
}

// "10 s", or the milliseconds when they are not whole seconds.
std::string Duration(long ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string BundleWords(const HotFetchOutcome& outcome) {
  if (outcome.caBundle.empty()) return "the system's certificate store";
  return (outcome.caBundleConfigured ? "the configured CA bundle "
                                     : "libcurl's built-in CA bundle ") +
         outcome.caBundle;
}

std::string TransferWords(const HotFetchOutcome& outcome) {
  const HttpTransferInfo& transfer = outcome.transfer;
  std::string words;
  switch (transfer.failure) {
    case HttpFailure::kNone:
    case HttpFailure::kOther:
      words = "transfer failed";
      break;
    case HttpFailure::kNoHandle:
      words = "no transfer handle could be made";
      break;
    case HttpFailure::kNameNotResolved:
      words = "name not resolved";
      break;
    case HttpFailure::kConnectionRefused:
      words = "connection refused";
      break;
    case HttpFailure::kNoAnswer:
      words = "no answer in " + Duration(transfer.timeLimitMs);
      break;
    case HttpFailure::kCertificateNotTrusted:
      words = "certificate not trusted by " + BundleWords(outcome);
      break;
    case HttpFailure::kCaBundleUnreadable:
      words = BundleWords(outcome) + " cannot be read";
      break;
    case HttpFailure::kTlsFailed:
      words = "TLS handshake failed";
      break;
    case HttpFailure::kBodyTooLarge:
      words = "page larger than " + std::to_string(kMaxResponseBodyBytes) + " bytes";
      break;
  }
  if (!transfer.message.empty()) words += " (" + transfer.message + ")";
  return words;
}

std::string PageWords(const HotFetchOutcome& outcome) {
  std::string words = "unreadable page: ";
  switch (outcome.page.problem) {
    case HotPageProblem::kNone:
    case HotPageProblem::kNotJson:
      words += std::string("not JSON (") + outcome.page.reason + " at byte " +
               std::to_string(outcome.page.offset) + ")";
      break;
    case HotPageProblem::kTooDeep:
      words += "nested deeper than " + std::to_string(kMaxHotPageNesting) + " levels at byte " +
               std::to_string(outcome.page.offset);
      break;
    case HotPageProblem::kNullRoot:
      words += "its value is null";
      break;
  }
  // The page's start tells an error page from a cut answer.
  words += "; json parse error:" + outcome.pageStart;
  if (outcome.pageStart.size() < outcome.pageBytes) {
    words += "... (" + std::to_string(outcome.pageBytes) + " bytes)";
  }
  return words;
}

// The process-wide state of one list: the kept list, and the one fetch that
// may run, with the time before which no new one starts after a failure.
class FetchGate {
 public:
  enum class Turn {
    kFetch,    // the caller fetches, then calls Leave
    kWaited,   // a fetch ran meanwhile (or the wait ended); look at the list
    kRefused,  // a failed fetch is too recent; answer the failure
  };

  Turn Enter(std::uint64_t now, std::uint64_t shareWaitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!fetching_) {
      if (now < retryAt_) return Turn::kRefused;
      fetching_ = true;
      return Turn::kFetch;
    }
    const std::uint64_t ended = ended_;
    done_.wait_for(lock, std::chrono::milliseconds(shareWaitMs), [&] { return ended_ != ended; });
    return Turn::kWaited;
  }

  void Leave(bool kept, std::uint64_t now, std::uint64_t retryPauseMs) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fetching_ = false;
      ++ended_;
      retryAt_ = kept ? 0 : now + retryPauseMs;
    }
    done_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool fetching_ = false;      // guarded by mutex_
  std::uint64_t ended_ = 0;    // fetches ended; guarded by mutex_
  std::uint64_t retryAt_ = 0;  // tick; guarded by mutex_
};

}  // namespace

std::string DescribeHotFetch(const HotFetchOutcome& outcome) {
  switch (outcome.status) {
    case HotFetchStatus::kFound:
      return std::to_string(outcome.hotGames) +
             (outcome.hotGames == 1 ? " hot game" : " hot games");
    case HotFetchStatus::kNotConfigured:
      return "no service host is set";
    case HotFetchStatus::kTransferFailed:
      return TransferWords(outcome);
    case HotFetchStatus::kHttpStatus:
      return "HTTP status " + std::to_string(outcome.httpStatus);
    case HotFetchStatus::kUnreadablePage:
      return PageWords(outcome);
    case HotFetchStatus::kNoHotGames:
      if (outcome.pageBytes == 0) return "empty page";
      return "no hot games in the page (" + std::to_string(outcome.pageBytes) + " bytes)";
  }
  return "unknown outcome";
}

HotFetchOutcome ProbeHotService(const OnlineOptions& options, HotService service) {
  CurlHandlePool pool;
  pool.SetCaBundle(options.caBundle);
  std::vector<std::string> ids;
  return FetchHotPage(pool, options, service, ids);
}

struct OnlineSources::Impl {
  Impl(Logger& sink, OnlineOptions opts) : logger(sink), options(std::move(opts)) {
    pool.SetCaBundle(options.caBundle);
  }

  struct Source {
    KeptList kept;
    FetchGate gate;
  };

  // The kept list of `service`, or one fetch of it at a time (see the
  // class's comment); true when `out` holds a list.
  bool Get(HotService service, std::vector<std::string>& out) {
    Source& source = service == HotService::kIcafe8 ? icafe8 : cloud;
    if (source.kept.CopyTo(out)) return true;
    if ((options.*RowOf(service).host).empty()) return false;

    switch (source.gate.Enter(TickCount64(), shareWaitMs)) {
      case FetchGate::Turn::kRefused:
        return false;
      case FetchGate::Turn::kWaited:
        return source.kept.CopyTo(out);
      case FetchGate::Turn::kFetch:
        break;
    }
    // Leaves the gate on every way out, an exception included, so that no
    // fetch is thought to run for ever.
    bool kept = false;
    struct Leaving {
      FetchGate& gate;
      const bool& kept;
      std::uint64_t pauseMs;
      ~Leaving() { gate.Leave(kept, TickCount64(), pauseMs); }
    } leaving{source.gate, kept, retryPauseMs};

    // Another call may have kept a list between the look above and the gate.
    if (source.kept.CopyTo(out)) {
      kept = true;
      return true;
    }
    std::vector<std::string> ids;
    const HotFetchOutcome outcome = FetchHotPage(pool, options, service, ids);
    const char* tag = RowOf(service).tag;
    if (outcome.status != HotFetchStatus::kFound) {
      // With their lengths, so that no byte past either text is read.
      const std::string words = DescribeHotFetch(outcome);
      LogErrorUtf8(logger, "[%s]hot list from %.*s failed: %.*s", tag,
                   static_cast<int>(outcome.host.size()), outcome.host.data(),
                   static_cast<int>(words.size()), words.data());
      return false;
    }
    if (outcome.page.idsFound > outcome.hotGames) LogHotListCut(logger, tag, outcome.page.idsFound);
    source.kept.Publish(ids, out);
    kept = true;
    return true;
  }

  Logger& logger;
  OnlineOptions options;
  CurlHandlePool pool;
  Source icafe8;
  Source cloud;
  std::uint64_t retryPauseMs = kHotFetchRetryPauseMs;
  std::uint64_t shareWaitMs = kHotFetchShareWaitMs;
};

OnlineSources::OnlineSources(Logger& logger, OnlineOptions options)
    : impl_(std::make_unique<Impl>(logger, std::move(options))) {}

OnlineSources::~OnlineSources() = default;

CurlHandlePool& OnlineSources::Pool() {
  return impl_->pool;
}

bool OnlineSources::GetHotGames_ICAFE8(std::vector<std::string>& out) {
  return impl_->Get(HotService::kIcafe8, out);
}

bool OnlineSources::GetHotGames_CLOUD(std::vector<std::string>& out) {
  return impl_->Get(HotService::kCloud, out);
}

struct OnlineSourcesAccess {
  static void SetFetchTiming(OnlineSources& sources, std::uint64_t retryPauseMs,
                             std::uint64_t shareWaitMs) {
    sources.impl_->retryPauseMs = retryPauseMs;
    sources.impl_->shareWaitMs = shareWaitMs;
  }
};

namespace online_testing {

void SetFetchTiming(OnlineSources& sources, std::uint64_t retryPauseMs, std::uint64_t shareWaitMs) {
  OnlineSourcesAccess::SetFetchTiming(sources, retryPauseMs, shareWaitMs);
}

}  // namespace online_testing

}  // namespace tsb
