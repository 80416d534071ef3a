// A scratch folder for fuzz targets that read files.
#include "fuzz/fuzz_folder.h"

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/utf.h"

namespace tsb::fuzz {

// A second call with the same name in one process empties the folder again, so callers keep the
// result.
std::u16string ScratchFolder(std::u16string_view name) {
  std::u16string leaf = u"tsb-fuzz-";
  leaf += name;
  leaf += u'-';
  leaf += Utf8ToUtf16Lenient(std::to_string(CurrentProcessId()));
  const std::u16string folder = JoinPath(TempFolder(), leaf);
  // Process ids are reused, so an earlier run's files may still be here.
  RemoveTree(folder);
  CreateDirectories(folder);
  if (!PathExists(folder)) std::abort();
  return folder;
}

}  // namespace tsb::fuzz
