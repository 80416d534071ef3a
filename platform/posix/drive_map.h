// Translation between Windows paths and native paths on the POSIX backend.
//
// Drive Z: is the native root "/", as under Wine; every other drive letter
// names the native folder held by the setting TSB_DRIVE_<letter>. Private to
// the POSIX backend.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsb::posix {

/// Translates a wide Windows path into a native (UTF-8) path. Absolute paths
/// are normalised the way Windows normalises them ("." and ".." components
/// resolved by text, repeated separators merged); relative paths only have
/// their separators turned into "/". Returns false with a Windows error code
/// in `*error` when the path names nothing on this machine: 3 for an
/// unmapped drive or a device path, 53 for a network path, 123 for text that
/// cannot be a file name.
bool ToNativePath(std::u16string_view windowsPath, std::string& native,
                  std::uint32_t* error = nullptr);

/// Translates a native path into its Windows form: an absolute path under
/// the most specific mapped drive folder (Z: when no other fits), a relative
/// path with backslashes. Bytes that are not UTF-8 become U+FFFD.
std::u16string ToWindowsPath(std::string_view nativePath);

/// The native folder that drive `letter` names, without a final "/"; empty
/// when the letter is not mapped. Z: gives "" as well, meaning the root.
std::string DriveFolder(char16_t letter, bool* mapped);

/// The generation of the drive settings: it grows whenever the environment
/// changes, so a translation kept from an earlier generation may be stale.
std::uint64_t DriveSettingsGeneration();

/// Tells the translation that the environment changed, so that it reads the
/// drive settings again. Called by SetEnvironmentValue.
void NoteEnvironmentChanged();

}  // namespace tsb::posix
