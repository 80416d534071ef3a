// Writing "wzgames.json" straight into one text, each value escaped as the
// plug-in's answers are (AppendJsonString). Every value is valid UTF-8 by
// the time it gets here (TextToUtf8 checks or converts each one), so it is
// not checked again.
#include "tools/fbe/wz_json.h"

#include <string_view>
#include <utility>

#include "core/json.h"

namespace tsb::fbe {

namespace {

/// What goes before each value of a game: the separator, the key and the
/// colon (the keys need no escapes), the first one after the object's brace.
std::array<std::string, kGameKeys.size()> KeyPrefixes() {
  std::array<std::string, kGameKeys.size()> prefixes;
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    prefixes[k] = std::string(k == 0 ? "\"" : ",\"") + kGameKeys[k] + "\":";
  }
  return prefixes;
}

}  // namespace

struct WzJsonWriter::State {
  std::string document = "\xEF\xBB\xBF[";
  bool first = true;
};

WzJsonWriter::WzJsonWriter() : state_(std::make_unique<State>()) {}

WzJsonWriter::~WzJsonWriter() = default;

void WzJsonWriter::AddGame(const std::array<std::string_view, kGameKeys.size()>& values) {
  std::string& out = state_->document;
  if (!state_->first) out += ',';
  out += '{';
  state_->first = false;
  static const std::array<std::string, kGameKeys.size()> prefixes = KeyPrefixes();
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    out += prefixes[k];
    AppendJsonString(out, values[k]);
  }
  out += '}';
}

std::size_t WzJsonWriter::size() const {
  return state_->document.size();
}

std::string WzJsonWriter::Finish() {
  state_->document += ']';
  return std::move(state_->document);
}

}  // namespace tsb::fbe
