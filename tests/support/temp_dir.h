// A fresh temporary folder for one test, removed when the test ends.
#pragma once

#include <string>
#include <string_view>

namespace tsb::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder as a wide Windows path, no final separator.
  const std::u16string& path() const { return path_; }
  /// JoinPath of the folder and `relative`.
  std::u16string Sub(std::u16string_view relative) const;
  /// Writes `bytes` to `relative` under the folder, creating its folders.
  std::u16string WriteFile(std::u16string_view relative, std::string_view bytes) const;
  /// Creates the folder `relative` (and its parents).
  std::u16string MakeDir(std::u16string_view relative) const;

 private:
  std::u16string path_;
};

/// The folder that holds the test executable and the helper programs.
std::u16string BinaryFolder();

/// Converts ASCII or UTF-8 test text to wide text (aborts the test on bad
/// input).
std::u16string W(std::string_view utf8);
/// Converts wide text to UTF-8 for test messages.
std::string U8(std::u16string_view wide);

}  // namespace tsb::test
