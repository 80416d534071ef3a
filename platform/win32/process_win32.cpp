// Finding running programs through a Toolhelp process snapshot, and running
// a command hidden with a pipe, a watchdog and a time limit.
#ifndef _WIN32
#error "process_win32.cpp belongs to the Win32 backend"
#endif

#include <shlwapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/process.h"
#include "platform/win32/windows_headers.h"

namespace tsb {

namespace {

using win32::ScopedHandle;

constexpr DWORD kQueryAndReadRights = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;  // 0x410
constexpr DWORD kSilenceLimitMs = 5000;
constexpr DWORD kWatchStepMs = 1000;
constexpr DWORD kWaitWithoutCallbackMs = 5000;
constexpr DWORD kChunkSize = 8191;
// How often a captured child's pipe is looked at while RunCmd waits, and the
// pipe's size then, so that a child writing a little more than a line does
// not wait for the next look.
constexpr DWORD kCaptureStepMs = 20;
constexpr DWORD kCapturePipeBytes = 64 * 1024;
constexpr wchar_t kGlobalRoot[] = L"\\??\\GLOBALROOT";

/// A process attribute list that lets a child inherit exactly the handles
/// named, and no other inheritable handle of this process (another thread's
/// RunCmd pipe, say, whose reader would otherwise wait for our child too).
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list);
      return;
    }
    list_ = list;
  }
  ~InheritList() {
    if (list_ != nullptr) ::DeleteProcThreadAttributeList(list_);
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

/// Watches a child: ends it once it has been silent for more than the limit.
/// Runs until the child ends; RunCmd joins it before it lets go of the
/// process handle and the last-output time.
void Watch(HANDLE process, const std::atomic<std::uint64_t>& lastOutput) {
  while (::WaitForSingleObject(process, kWatchStepMs) == WAIT_TIMEOUT) {
    // The last-output time is read before the clock so that a newer value
    // stored meanwhile can never make the difference negative.
    const std::uint64_t last = lastOutput.load();
    if (TickCount64() - last > kSilenceLimitMs) {
      ::TerminateProcess(process, 0);
      return;
    }
  }
}

/// Reads what the pipe holds now into `capture`, without blocking. False
/// once the pipe has ended (every writer gone) or fails.
bool DrainPipe(HANDLE pipe, std::vector<char>& buffer, CapturedOutput& capture) {
  while (true) {
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
    if (!::ReadFile(pipe, buffer.data(), want, &got, nullptr) || got == 0) return false;
    capture.Take(std::string_view(buffer.data(), got));
  }
}

/// Waits up to `timeoutMs` for the process to end and meanwhile reads its
/// output from `readEnd` into `capture`. Anonymous pipes cannot be waited
/// on, so the pipe is looked at in short steps; what the child wrote before
/// it ended is taken even when another process still holds the pipe.
void CaptureWhileWaiting(HANDLE process, HANDLE readEnd, CapturedOutput& capture, DWORD timeoutMs) {
  const std::uint64_t deadline = TickCount64() + timeoutMs;
  std::vector<char> buffer(kChunkSize);
  bool pipeOpen = true;
  while (true) {
    if (pipeOpen) pipeOpen = DrainPipe(readEnd, buffer, capture);
    const std::uint64_t now = TickCount64();
    const DWORD waitMs =
        now >= deadline
            ? 0
            : static_cast<DWORD>(std::min<std::uint64_t>(deadline - now, kCaptureStepMs));
    if (::WaitForSingleObject(process, waitMs) != WAIT_TIMEOUT) {
      if (pipeOpen) DrainPipe(readEnd, buffer, capture);
      return;
    }
    if (now >= deadline) return;
  }
}

}  // namespace

bool ProcessList::Take() {
  processes_.clear();
  if (ArmedFault(FaultPoint::kProcessList) != 0) return false;
  ScopedHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
       more = ::Process32NextW(snapshot.get(), &entry)) {
    Process process;
    process.id = entry.th32ProcessID;
    process.fileName = win32::FromSystem(entry.szExeFile);
    processes_.push_back(std::move(process));
  }
  return true;
}

bool ProcessList::Find(std::u16string_view name, const ProcessCallback& callback,
                       bool substring) const {
  const std::wstring wanted = win32::ToSystem(name);
  bool matched = false;
  for (const Process& held : processes_) {
    const auto* exeFile = reinterpret_cast<const wchar_t*>(held.fileName.c_str());
    const bool match = substring ? ::StrStrIW(exeFile, wanted.c_str()) != nullptr
                                 : std::wcscmp(exeFile, wanted.c_str()) == 0;
    if (!match) continue;
    matched = true;

    wchar_t path[kProgramPathCapacity];
    std::wcsncpy(path, exeFile, kProgramPathCapacity - 1);
    path[kProgramPathCapacity - 1] = L'\0';
    // Opening a process costs far more than listing it, so only a match is
    // asked for its full path.
    ScopedHandle process(::OpenProcess(kQueryAndReadRights, FALSE, held.id));
    if (process.valid()) {
      wchar_t full[kProgramPathCapacity];
      DWORD size = kProgramPathCapacity;
      if (::QueryFullProcessImageNameW(process.get(), 0, full, &size)) {
        std::wmemcpy(path, full, size);
        path[size] = L'\0';
      }
    }
    if (path[0] == L'\\') {
      // A device path becomes a path that the file functions accept; one
      // that would not fit with the prefix is handed on as it is.
      const std::size_t prefix = std::wcslen(kGlobalRoot);
      const std::size_t length = std::wcslen(path);
      if (prefix + length < kProgramPathCapacity) {
        std::wmemmove(path + prefix, path, length + 1);
        std::wmemcpy(path, kGlobalRoot, prefix);
      }
    }
    if (!callback) break;
    if (callback(held.id, reinterpret_cast<const char16_t*>(path))) break;
  }
  return matched;
}

bool RunCmd(std::u16string& commandLine, const char16_t* currentFolder,
            const OutputCallback& callback, std::uint32_t* exitCode, RunningChild* keep,
            CapturedOutput* capture) {
  if (callback) capture = nullptr;
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;

  ScopedHandle readEnd;
  ScopedHandle writeEnd;
  if (callback || capture != nullptr) {
    const DWORD pipeBytes = capture != nullptr ? kCapturePipeBytes : 0;
    if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inheritable, pipeBytes)) return false;
    if (!::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) return false;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = nullptr;
  startup.StartupInfo.hStdOutput = writeEnd.get();
  startup.StartupInfo.hStdError = writeEnd.get();

  DWORD flags = CREATE_NO_WINDOW;
  BOOL inherit = FALSE;
  std::unique_ptr<InheritList> inheritList;
  if (writeEnd.valid()) {
    inheritList = std::make_unique<InheritList>(std::vector<HANDLE>{writeEnd.get()});
    inherit = TRUE;
    if (inheritList->get() != nullptr) {
      startup.lpAttributeList = inheritList->get();
      flags |= EXTENDED_STARTUPINFO_PRESENT;
    } else {
      startup.StartupInfo.cb = sizeof startup.StartupInfo;
    }
  } else {
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
  }

  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, reinterpret_cast<LPWSTR>(commandLine.data()), nullptr, nullptr,
                        inherit, flags, nullptr, reinterpret_cast<LPCWSTR>(currentFolder),
                        &startup.StartupInfo, &info)) {
    return false;
  }
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  // The child has its copy; ours must go so that the read ends with the
  // child.
  writeEnd.Reset();

  if (callback) {
    std::atomic<std::uint64_t> lastOutput{TickCount64()};
    std::thread watchdog(Watch, process.get(), std::cref(lastOutput));
    std::vector<char> buffer(kChunkSize + 1);
    while (true) {
      DWORD got = 0;
      if (!::ReadFile(readEnd.get(), buffer.data(), kChunkSize, &got, nullptr) || got == 0) break;
      lastOutput.store(TickCount64());
      buffer[got] = '\0';
      if (!callback(buffer.data(), got)) ::TerminateProcess(process.get(), 0);
    }
    // The child is gone or ended; the watchdog sees that within one step.
    watchdog.join();
  } else if (capture != nullptr) {
    CaptureWhileWaiting(process.get(), readEnd.get(), *capture, kWaitWithoutCallbackMs);
  } else {
    ::WaitForSingleObject(process.get(), kWaitWithoutCallbackMs);
  }

  if (exitCode != nullptr) {
    DWORD code = kStillActive;
    if (::GetExitCodeProcess(process.get(), &code)) *exitCode = code;
  }
  if (!callback && keep != nullptr && ::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    keep->Keep(reinterpret_cast<std::uintptr_t>(process.Release()));
  }
  return true;
}

bool RunningChild::Ended(std::uintptr_t child) {
  return ::WaitForSingleObject(reinterpret_cast<HANDLE>(child), 0) != WAIT_TIMEOUT;
}

void RunningChild::LetGo(std::uintptr_t child, bool end) {
  ScopedHandle process(reinterpret_cast<HANDLE>(child));
  if (end && ::TerminateProcess(process.get(), 0)) {
    // Ending is asynchronous; waiting for it lets a process walk right after
    // no longer see the child.
    ::WaitForSingleObject(process.get(), kWaitWithoutCallbackMs);
  }
}

bool StartProcess(std::u16string_view commandLine, const char16_t* folder,
                  std::uint32_t* processId) {
  std::wstring line = win32::ToSystem(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        reinterpret_cast<LPCWSTR>(folder), &startup, &info)) {
    return false;
  }
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  if (processId != nullptr) *processId = info.dwProcessId;
  return true;
}

bool TerminateProcessById(std::uint32_t processId) {
  ScopedHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId));
  if (!process.valid()) return false;
  if (!::TerminateProcess(process.get(), 1)) return false;
  // Termination is asynchronous; callers expect the process gone on return.
  ::WaitForSingleObject(process.get(), 5000);
  return true;
}

std::uint32_t CurrentProcessId() {
  return ::GetCurrentProcessId();
}

std::uint32_t CurrentThreadId() {
  return ::GetCurrentThreadId();
}

}  // namespace tsb
