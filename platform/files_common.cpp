// The portable part of the file layer: telling whether a file changed while
// it was read.
#include "platform/faults.h"
#include "platform/files.h"

namespace tsb {

bool FileChanged(const FileStamp& before, const FileStamp& after) {
  return !(before == after) || ArmedFault(FaultPoint::kFileChanged) != 0;
}

bool ReadWhileUnchanged(std::u16string_view path, const std::function<bool()>& read) {
  FileStamp before;
  if (!GetFileStamp(path, before)) return false;
  for (int attempt = 0; attempt < kWholeReadAttempts; ++attempt) {
    if (!read()) return false;
    FileStamp after;
    if (!GetFileStamp(path, after)) return false;
    if (!FileChanged(before, after)) return true;
    before = after;
  }
  return false;
}

}  // namespace tsb
