// The hot-game lists of "icafe8" and "cloud", read from web pages and kept.
//
// Each list is fetched until one call produces a non-empty list; that list is
// published once under a mutex, flagged with release order, and from then on
// copied out without a request. A failed fetch publishes nothing, so the next
// call simply tries again.
#include "online/hot_games.h"

#include <rapidjson/document.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "online/http_client.h"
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

// Logs a body that did not parse: whole when it is short, otherwise its
// first bytes and its length.
void LogUnparsedBody(Logger& logger, const char* tag, std::string_view body) {
  const std::string_view shown = Utf8Prefix(body, kLoggedBodyPrefix);
  if (shown.size() == body.size()) {
    LogErrorUtf8(logger, "[%s]json parse error:%.*s", tag, static_cast<int>(shown.size()),
                 shown.data());
    return;
  }
  LogErrorUtf8(logger, "[%s]json parse error:%.*s... (%llu bytes)", tag,
               static_cast<int>(shown.size()), shown.data(),
               static_cast<unsigned long long>(body.size()));
}

// Drops the ids past kMaxHotIds, with one log line, so that a page full of
// links cannot make a list that every "/hot" answer copies.
void BoundHotIds(Logger& logger, const char* tag, std::vector<std::string>& ids) {
  if (ids.size() <= kMaxHotIds) return;
  LogErrorUtf8(logger, "[%s]hot list of %llu ids cut to %llu", tag,
               static_cast<unsigned long long>(ids.size()),
               static_cast<unsigned long long>(kMaxHotIds));
  ids.resize(kMaxHotIds);
}

std::uint64_t ResourceIdOf(const rapidjson::Value& entry) {
  if (!entry.IsObject()) return 0;
  const auto member = entry.FindMember("resourceId");
  if (member == entry.MemberEnd()) return 0;
  const rapidjson::Value& id = member->value;
  if (id.IsString()) {
    // Read as strtoull reads it: a larger value saturates.
    return ParseLeadingDecimal<std::uint64_t>(
        std::string_view(id.GetString(), id.GetStringLength()));
  }
  if (id.IsUint64()) return id.GetUint64();
  // A negative integer keeps its 64 bits, read as unsigned.
  if (id.IsInt64()) return static_cast<std::uint64_t>(id.GetInt64());
  return 0;
}

// Calls `visit` for each entry of an array (its elements) or an object (its
// member values), in stored order; anything else has no entries.
template <typename Visit>
void ForEachEntry(const rapidjson::Value& container, Visit&& visit) {
  if (container.IsArray()) {
    for (rapidjson::SizeType i = 0; i < container.Size(); ++i) {
      if (!visit(container[i])) return;
    }
  } else if (container.IsObject()) {
    // Indexed rather than iterated: RapidJSON's member iterators compare
    // ambiguously under C++20's reversed operators.
    const auto first = container.MemberBegin();
    for (rapidjson::SizeType i = 0; i < container.MemberCount(); ++i) {
      if (!visit(first[i].value)) return;
    }
  }
}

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

bool ParseIcafe8HotIds(std::string_view body, std::vector<std::string>& out) {
  rapidjson::Document document;
  // Text that is not UTF-8 is no JSON; the iterative parser keeps a deeply
  // nested page off the host thread's stack.
  document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag |
                 rapidjson::kParseIterativeFlag>(body.data(), body.size());
  if (document.HasParseError() || document.IsNull()) return false;
  if (!document.IsObject()) return true;
  const auto data = document.FindMember("data");
  if (data == document.MemberEnd()) return true;

  ForEachEntry(data->value, [&out](const rapidjson::Value& section) {
    if (!section.IsObject()) return true;
    const auto title = section.FindMember("title");
    if (title == section.MemberEnd() || !title->value.IsString() ||
        std::string_view(title->value.GetString(), title->value.GetStringLength()) !=
            kHotSectionTitle) {
      return true;
    }
    const auto details = section.FindMember("details");
    if (details != section.MemberEnd()) {
      ForEachEntry(details->value, [&out](const rapidjson::Value& entry) {
        out.push_back(std::to_string(ResourceIdOf(entry)));
        return true;
      });
    }
    // Only the first section with the title counts.
    return false;
  });
  return true;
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

struct OnlineSources::Impl {
  Impl(Logger& sink, OnlineOptions opts) : logger(sink), options(std::move(opts)) {
    pool.SetCaBundle(options.caBundle);
  }

  // Fetches https://<host><path> into `body`; true for a completed transfer
  // with status 200.
  bool Fetch(const std::string& host, const char* path, std::string& body) {
    const std::string url = "https://" + host + path;
    HttpRequest request;
    request.body = &body;
    const std::int32_t status = HttpGet(pool, url.c_str(), request);
    return status == 200 && request.result == 0;
  }

  Logger& logger;
  OnlineOptions options;
  CurlHandlePool pool;
  KeptList icafe8;
  KeptList cloud;
};

OnlineSources::OnlineSources(Logger& logger, OnlineOptions options)
    : impl_(new Impl(logger, std::move(options))) {}

OnlineSources::~OnlineSources() {
  delete impl_;
}

CurlHandlePool& OnlineSources::Pool() {
  return impl_->pool;
}

bool OnlineSources::GetHotGames_ICAFE8(std::vector<std::string>& out) {
  if (impl_->icafe8.CopyTo(out)) return true;
  if (impl_->options.icafe8ServiceHost.empty()) return false;

  std::string body;
  if (!impl_->Fetch(impl_->options.icafe8ServiceHost, "/api/v2/indexPage", body)) return false;
  std::vector<std::string> ids;
  if (!ParseIcafe8HotIds(body, ids)) {
    LogUnparsedBody(impl_->logger, "GetHotGames_ICAFE8", body);
    return false;
  }
  BoundHotIds(impl_->logger, "GetHotGames_ICAFE8", ids);
  if (ids.empty()) return false;
  impl_->icafe8.Publish(ids, out);
  return true;
}

bool OnlineSources::GetHotGames_CLOUD(std::vector<std::string>& out) {
  if (impl_->cloud.CopyTo(out)) return true;
  if (impl_->options.cloudServiceHost.empty()) return false;

  std::string body;
  if (!impl_->Fetch(impl_->options.cloudServiceHost, "/yunChoicenessGameNew", body) ||
      body.empty()) {
    return false;
  }
  std::vector<std::string> ids;
  ScanCloudHotIds(body, ids);
  BoundHotIds(impl_->logger, "GetHotGames_CLOUD", ids);
  if (ids.empty()) return false;
  impl_->cloud.Publish(ids, out);
  return true;
}

}  // namespace tsb
