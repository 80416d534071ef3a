// The builder of the plug-in's JSON answers.
//
// A JsonDocument owns one RapidJSON document whose root is an object; every
// JsonNode made from it shares that ownership, so the document lives until
// its last holder goes away. Keys are static texts of the plug-in and are
// referenced, never copied; texts added with AddText and AppendText are
// copied into the document's memory pool. Serialisation is compact, writes
// non-ASCII characters as raw UTF-8, does not escape the slash, and gives the
// empty text when any text is not valid UTF-8.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tsb {

/// A key: a string literal (or other text that outlives the document). The
/// document keeps a reference to it.
class JsonKey {
 public:
  template <std::size_t N>
  constexpr JsonKey(const char (&text)[N]) : text_(text), length_(N - 1) {}  // NOLINT

  const char* text() const { return text_; }
  std::size_t length() const { return length_; }

 private:
  const char* text_;
  std::size_t length_;
};

/// One object or array inside a document. A node made from an object or an
/// array stays valid until a sibling is added after it to the same parent,
/// since the parent's storage may move then; the answers are built in order,
/// so each node is finished before its next sibling is added.
class JsonNode {
 public:
  JsonNode() = default;

  bool IsObject() const { return value_ != nullptr && value_->IsObject(); }
  bool IsArray() const { return value_ != nullptr && value_->IsArray(); }

  /// On an object: adds `key` with a copy of `text`. False (nothing added)
  /// when the node is not an object or the text does not fit the document.
  bool AddText(JsonKey key, std::string_view text);
  /// As above; a null `text` adds nothing.
  bool AddText(JsonKey key, const char* text);
  /// On an object: adds `key` with `staticText` referenced, not copied; the
  /// text must outlive the document. A null text adds nothing.
  bool AddStaticText(JsonKey key, const char* staticText);
  /// On an object: adds `key` with a signed integer.
  bool AddInt(JsonKey key, std::int32_t value);
  /// On an object: adds "list" as an empty array and gives its node (an empty
  /// node when nothing could be added).
  JsonNode AddList();
  /// On an object: adds `key` with an empty object and gives its node.
  JsonNode AddObject(JsonKey key);

  /// On an array: appends a copy of `text`.
  bool AppendText(std::string_view text);
  /// On an array: appends an empty object and gives its node.
  JsonNode AppendObject();
  /// On an array: makes room for `count` elements in advance.
  void ReserveElements(std::size_t count);

 private:
  friend class JsonDocument;
  JsonNode(std::shared_ptr<rapidjson::Document> document, rapidjson::Value* value)
      : document_(std::move(document)), value_(value) {}

  std::shared_ptr<rapidjson::Document> document_;
  rapidjson::Value* value_ = nullptr;
};

class JsonDocument {
 public:
  /// A new document with an empty root object.
  JsonDocument();

  /// The root object.
  JsonNode Root() const;
  /// Adds "code" with the signed integer `code` (0 for a success answer).
  bool AddCode(std::int32_t code = 0);
  /// Adds "msg" with `staticText` referenced, not copied.
  bool AddMessage(const char* staticText);
  /// Adds "data" as an empty object and gives its node.
  JsonNode AddData();

  /// The whole root as compact JSON text; empty when serialisation fails
  /// (a text that is not valid UTF-8).
  std::string Serialize() const;

 private:
  std::shared_ptr<rapidjson::Document> document_;
};

}  // namespace tsb
