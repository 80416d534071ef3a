// Resolving a path against the current folder; the folder itself comes from
// the backend.
#include "platform/path.h"
#include "platform/working_folder.h"

namespace tsb {

std::u16string AbsolutePath(std::u16string_view path) {
  // JoinPath lets an absolute right side stand alone and puts a rooted one
  // (\x) after the current folder's drive, as the system does.
  return JoinPath(CurrentFolder(), path);
}

}  // namespace tsb
