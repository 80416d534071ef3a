// Fuzzes the readers of the web hot-list pages. The icafe8 page reader must
// give exactly the ids a reading of the whole document gives (the document
// read here with the JSON library's own tree, as a reference), say why when
// it cannot, stop at its nesting bound, and keep at most its limit of ids;
// the "cloud" scan gives distinct ids of valid UTF-8.
#include <rapidjson/document.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "online/hot_games.h"
#include "platform/decimal.h"
#include "platform/utf.h"

namespace {

using Ids = std::vector<std::string>;

// The deepest nesting of arrays and objects in `root`, walked without
// recursion.
std::size_t Depth(const rapidjson::Value& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<const rapidjson::Value*, std::size_t>> open = {{&root, 0}};
  while (!open.empty()) {
    const auto [value, depth] = open.back();
    open.pop_back();
    if (value->IsArray()) {
      deepest = std::max(deepest, depth + 1);
      for (const rapidjson::Value& element : value->GetArray())
        open.emplace_back(&element, depth + 1);
    } else if (value->IsObject()) {
      deepest = std::max(deepest, depth + 1);
      for (const auto& member : value->GetObject()) open.emplace_back(&member.value, depth + 1);
    }
  }
  return deepest;
}

const rapidjson::Value* FirstMember(const rapidjson::Value& object, std::string_view name) {
  if (!object.IsObject()) return nullptr;
  for (const auto& member : object.GetObject()) {
    if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == name) {
      return &member.value;
    }
  }
  return nullptr;
}

std::vector<const rapidjson::Value*> Entries(const rapidjson::Value* container) {
  std::vector<const rapidjson::Value*> entries;
  if (container == nullptr) return entries;
  if (container->IsArray()) {
    for (const rapidjson::Value& element : container->GetArray()) entries.push_back(&element);
  } else if (container->IsObject()) {
    for (const auto& member : container->GetObject()) entries.push_back(&member.value);
  }
  return entries;
}

std::uint64_t ReferenceId(const rapidjson::Value& entry) {
  const rapidjson::Value* id = FirstMember(entry, "resourceId");
  if (id == nullptr) return 0;
  if (id->IsString()) {
    return tsb::ParseLeadingDecimal<std::uint64_t>(
        std::string_view(id->GetString(), id->GetStringLength()));
  }
  if (id->IsUint64()) return id->GetUint64();
  if (id->IsInt64()) return static_cast<std::uint64_t>(id->GetInt64());
  return 0;
}

// The ids of the first section titled "热门游戏", from the whole document.
Ids ReferenceIds(const rapidjson::Document& document) {
  Ids ids;
  for (const rapidjson::Value* section : Entries(FirstMember(document, "data"))) {
    const rapidjson::Value* title = FirstMember(*section, "title");
    if (title == nullptr || !title->IsString() ||
        std::string_view(title->GetString(), title->GetStringLength()) != "热门游戏") {
      continue;
    }
    for (const rapidjson::Value* entry : Entries(FirstMember(*section, "details"))) {
      ids.push_back(std::to_string(ReferenceId(*entry)));
    }
    break;
  }
  return ids;
}

void CheckIcafe8Page(std::string_view page) {
  Ids ids;
  const tsb::HotPageRead read = tsb::ParseIcafe8HotIds(page, ids);

  rapidjson::Document document;
  document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag |
                 rapidjson::kParseIterativeFlag>(page.data(), page.size());
  if (!read.ok() && !ids.empty()) __builtin_trap();
  if (document.HasParseError()) {
    // The nesting bound may stop the reader before it reaches the fault.
    if (read.problem != tsb::HotPageProblem::kNotJson &&
        read.problem != tsb::HotPageProblem::kTooDeep) {
      __builtin_trap();
    }
    return;
  }
  if (Depth(document) > tsb::kMaxHotPageNesting) {
    if (read.problem != tsb::HotPageProblem::kTooDeep) __builtin_trap();
    return;
  }
  if (document.IsNull()) {
    if (read.problem != tsb::HotPageProblem::kNullRoot) __builtin_trap();
    return;
  }
  const Ids expected = ReferenceIds(document);
  if (!read.ok() || ids != expected || read.idsFound != expected.size()) __builtin_trap();

  // With a limit of one id the list is the first one, and all are counted.
  Ids first;
  const tsb::HotPageRead limited = tsb::ParseIcafe8HotIds(page, first, 1);
  if (!limited.ok() || limited.idsFound != expected.size() ||
      first !=
          Ids(expected.begin(), expected.begin() + std::min<std::size_t>(1, expected.size()))) {
    __builtin_trap();
  }
}

void CheckCloudPage(std::string_view page) {
  Ids ids;
  tsb::ScanCloudHotIds(page, ids);
  std::unordered_set<std::string> seen;
  for (const std::string& id : ids) {
    if (!seen.insert(id).second || !tsb::IsValidUtf8(id) || id.find('&') != std::string::npos) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  CheckIcafe8Page(page);
  CheckCloudPage(page);
  return 0;
}
