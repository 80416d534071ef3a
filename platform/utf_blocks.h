// Block kernels of the UTF-8 <-> UTF-16 codec, and the drivers around them.
//
// A kernel converts whole blocks of well-formed text with vector
// instructions and stops at the first block it cannot take (a surrogate, a
// four-byte sequence, anything ill-formed), when too little input is left
// for a block or too little room for its output. The scalar drivers of
// utf.cpp take over from there, so a kernel never decides whether a text is
// valid: it only skips ahead over text that surely is. Kernels read nothing
// before `in` or at or after `end`, and write nothing at or after `outEnd`.
//
// Internal to platform/: the public interface is platform/utf.h. Tests and
// the text benchmark use this header to run the drivers over every kernel
// the machine has.
#pragma once

#include <cstddef>
#include <span>

namespace tsb::utf_blocks {

/// Encodes UTF-16 units as UTF-8 from `in`, advancing `in` and `out`.
using EncodeKernel = void (*)(const char16_t*& in, const char16_t* end, char*& out,
                              const char* outEnd);
/// Decodes UTF-8 bytes to UTF-16 from `in`, advancing `in` and `out`.
using DecodeKernel = void (*)(const unsigned char*& in, const unsigned char* end, char16_t*& out,
                              const char16_t* outEnd);

struct BlockCodec {
  const char* name;
  EncodeKernel encode;  ///< null: the drivers work unit by unit
  DecodeKernel decode;
};

/// Every codec this machine can run: the scalar one (no kernels) first, then
/// the vector ones the processor supports.
std::span<const BlockCodec> AvailableCodecs();

/// The fastest codec of AvailableCodecs(), chosen once.
const BlockCodec& ChosenCodec();

/// Why a driver stopped.
enum class Stop {
  kEnd,      ///< the whole input was converted
  kInvalid,  ///< `in` is at an ill-formed sequence or unpaired surrogate (strict only)
  kFull,     ///< the next character does not fit before `outEnd`
};

/// Decodes UTF-8 from `in` to `end` into `out`..`outEnd`, strictly or (when
/// `lenient`) replacing each maximal ill-formed subpart with U+FFFD.
Stop DecodeUtf8(const BlockCodec& codec, bool lenient, const unsigned char*& in,
                const unsigned char* end, char16_t*& out, const char16_t* outEnd);

/// Encodes UTF-16 from `in` to `end` as UTF-8 into `out`..`outEnd`,
/// strictly or (when `lenient`) writing U+FFFD for an unpaired surrogate.
Stop EncodeUtf8(const BlockCodec& codec, bool lenient, const char16_t*& in, const char16_t* end,
                char*& out, const char* outEnd);

}  // namespace tsb::utf_blocks
