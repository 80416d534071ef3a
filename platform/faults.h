// A seam for tests: tells the platform layer to fail one kind of call.
//
// Tests that must see an I/O failure (a read error, a full disk, access
// denied) arm a fault here instead of hoping for one. Production code never
// arms a fault; an unarmed fault costs one relaxed atomic load.
#pragma once

#include <cstdint>

namespace tsb {

enum class FaultPoint : int {
  kReadFile = 0,   ///< ReadAll / ReadFileBytes fail after opening
  kWriteFile,      ///< WriteAll / WriteAllAtomic fail to write
  kOpenFile,       ///< every file open fails
  kProcessList,    ///< FindProcess cannot take its snapshot
  kFileChanged,    ///< every file looks changed while it is read (FileChanged)
  kAppendFile,     ///< AppendFile::Append writes half its bytes, then fails (a full disk)
  kCount
};

/// Arms `point` so that the next calls fail with `errorCode`; 0 disarms it.
void SetFault(FaultPoint point, std::uint32_t errorCode);
/// Arms `point` for the next `times` checks only, after which it disarms
/// itself: a failure that is gone when the caller tries again.
void SetFaultTimes(FaultPoint point, std::uint32_t errorCode, std::uint32_t times);
/// The armed error code of `point`, 0 when none. Each check of a point armed
/// with SetFaultTimes uses up one of its times.
std::uint32_t ArmedFault(FaultPoint point);

/// Arms a fault for the life of the object.
class ScopedFault {
 public:
  ScopedFault(FaultPoint point, std::uint32_t errorCode) : point_(point) {
    SetFault(point, errorCode);
  }
  ~ScopedFault() { SetFault(point_, 0); }
  ScopedFault(const ScopedFault&) = delete;
  ScopedFault& operator=(const ScopedFault&) = delete;

 private:
  FaultPoint point_;
};

}  // namespace tsb
