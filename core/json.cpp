// The JSON answer builder over RapidJSON.
#include "core/json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>
#include <utility>

namespace tsb {

namespace {

using Allocator = rapidjson::Document::AllocatorType;

bool FitsSizeType(std::size_t length) {
  return length <= std::numeric_limits<rapidjson::SizeType>::max();
}

/// RapidJSON wants a non-null pointer even for an empty text.
const char* TextData(std::string_view text) {
  return text.data() != nullptr ? text.data() : "";
}

rapidjson::Value KeyValue(JsonKey key) {
  return rapidjson::Value(
      rapidjson::StringRef(key.text(), static_cast<rapidjson::SizeType>(key.length())));
}

}  // namespace

bool JsonNode::AddText(JsonKey key, std::string_view text) {
  if (!IsObject() || !FitsSizeType(text.size())) return false;
  Allocator& allocator = document_->GetAllocator();
  rapidjson::Value value(TextData(text), static_cast<rapidjson::SizeType>(text.size()), allocator);
  value_->AddMember(KeyValue(key), value, allocator);
  return true;
}

bool JsonNode::AddText(JsonKey key, const char* text) {
  if (text == nullptr) return false;
  return AddText(key, std::string_view(text));
}

bool JsonNode::AddStaticText(JsonKey key, const char* staticText) {
  if (!IsObject() || staticText == nullptr) return false;
  std::string_view text(staticText);
  if (!FitsSizeType(text.size())) return false;
  rapidjson::Value value(
      rapidjson::StringRef(staticText, static_cast<rapidjson::SizeType>(text.size())));
  value_->AddMember(KeyValue(key), value, document_->GetAllocator());
  return true;
}

bool JsonNode::AddInt(JsonKey key, std::int32_t number) {
  if (!IsObject()) return false;
  rapidjson::Value value(number);
  value_->AddMember(KeyValue(key), value, document_->GetAllocator());
  return true;
}

JsonNode JsonNode::AddObject(JsonKey key) {
  if (!IsObject()) return JsonNode();
  rapidjson::Value value(rapidjson::kObjectType);
  value_->AddMember(KeyValue(key), value, document_->GetAllocator());
  // AddMember appends, so the new member is the last one.
  rapidjson::Value& added = (value_->MemberEnd() - 1)->value;
  return JsonNode(document_, &added);
}

JsonNode JsonNode::AddList() {
  if (!IsObject()) return JsonNode();
  rapidjson::Value value(rapidjson::kArrayType);
  value_->AddMember(KeyValue("list"), value, document_->GetAllocator());
  rapidjson::Value& added = (value_->MemberEnd() - 1)->value;
  return JsonNode(document_, &added);
}

bool JsonNode::AppendText(std::string_view text) {
  if (!IsArray() || !FitsSizeType(text.size())) return false;
  Allocator& allocator = document_->GetAllocator();
  rapidjson::Value value(TextData(text), static_cast<rapidjson::SizeType>(text.size()), allocator);
  value_->PushBack(value, allocator);
  return true;
}

JsonNode JsonNode::AppendObject() {
  if (!IsArray()) return JsonNode();
  rapidjson::Value value(rapidjson::kObjectType);
  value_->PushBack(value, document_->GetAllocator());
  rapidjson::Value& added = (*value_)[value_->Size() - 1];
  return JsonNode(document_, &added);
}

void JsonNode::ReserveElements(std::size_t count) {
  if (!IsArray() || !FitsSizeType(count)) return;
  value_->Reserve(static_cast<rapidjson::SizeType>(count), document_->GetAllocator());
}

JsonDocument::JsonDocument() : document_(std::make_shared<rapidjson::Document>()) {
  document_->SetObject();
}

JsonNode JsonDocument::Root() const {
  return JsonNode(document_, document_.get());
}

bool JsonDocument::AddCode(std::int32_t code) {
  return Root().AddInt("code", code);
}

bool JsonDocument::AddMessage(const char* staticText) {
  return Root().AddStaticText("msg", staticText);
}

JsonNode JsonDocument::AddData() {
  return Root().AddObject("data");
}

std::string JsonDocument::Serialize() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                    rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>
      writer(buffer);
  if (!document_->Accept(writer)) return std::string();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace tsb
