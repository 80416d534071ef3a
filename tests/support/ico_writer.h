// Writes .ico files and their image entries for the icon tests.
#pragma once

#include <string>
#include <vector>

#include "tests/support/png_test_codec.h"

namespace tsb::test {

/// How one icon image is stored.
enum class IcoEncoding {
  kBmp32,  ///< 32-bit colour with alpha, plus the AND mask (set where alpha is 0)
  kBmp24,  ///< 24-bit colour, AND mask set where alpha is below 128
  kBmp8,   ///< 8-bit palette of the image's colours (at most 256), AND mask as kBmp24
  kBmp4,   ///< 4-bit palette (at most 16 colours), AND mask as kBmp24
  kBmp1,   ///< 1-bit palette (at most 2 colours), AND mask as kBmp24
  kPng,    ///< the image as a PNG file
};

struct IcoEntry {
  TestImage image;
  IcoEncoding encoding = IcoEncoding::kBmp32;
};

/// The bytes of one image as an .ico file or an RT_ICON resource holds it.
std::string IconImageData(const IcoEntry& entry);

/// Bits per pixel that `encoding` stores.
int BitCountOf(IcoEncoding encoding);

/// A whole .ico file with `entries` in this order.
std::string WriteIcoFile(const std::vector<IcoEntry>& entries);

}  // namespace tsb::test
