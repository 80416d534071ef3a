// GUIDs in their registry text form. Pure code, shared by both backends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tsb {

/// Parses a GUID in registry text form ({8-4-4-4-12} hexadecimal digits) into
/// the 16-byte memory layout of a Windows GUID (the first three groups
/// little-endian). nullopt when the text does not parse.
std::optional<std::array<std::uint8_t, 16>> ParseGuid(std::u16string_view text);

}  // namespace tsb
