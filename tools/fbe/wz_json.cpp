// Writing "wzgames.json" with RapidJSON.
#include "tools/fbe/wz_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tsb::fbe {

struct WzJsonWriter::State {
  rapidjson::StringBuffer buffer;
  // Every value is valid UTF-8 by the time it gets here; the check makes a
  // slip an invalid document instead of a silently broken one.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer{buffer};
};

WzJsonWriter::WzJsonWriter() : state_(std::make_unique<State>()) {
  state_->writer.StartArray();
}

WzJsonWriter::~WzJsonWriter() = default;

void WzJsonWriter::AddGame(const std::array<std::string, kGameKeys.size()>& values) {
  auto& writer = state_->writer;
  writer.StartObject();
  for (std::size_t k = 0; k < kGameKeys.size(); ++k) {
    writer.Key(kGameKeys[k]);
    writer.String(values[k].data(), static_cast<rapidjson::SizeType>(values[k].size()));
  }
  writer.EndObject();
}

std::size_t WzJsonWriter::size() const {
  return state_->buffer.GetSize();
}

std::string WzJsonWriter::Finish() {
  state_->writer.EndArray();
  std::string document = "\xEF\xBB\xBF";
  document.append(state_->buffer.GetString(), state_->buffer.GetSize());
  return document;
}

}  // namespace tsb::fbe
