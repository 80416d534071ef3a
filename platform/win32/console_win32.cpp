// Console programs on Windows: the wide command line as UTF-8, UTF-8 text
// written to the console as wide text, and Ctrl-C, Ctrl-Break and console
// close turned into one stop request.
#ifndef _WIN32
#error "console_win32.cpp belongs to the Win32 backend"
#endif

#include <algorithm>

#include "platform/console.h"
#include "platform/utf.h"
#include "platform/win32/windows_headers.h"

// <shellapi.h> needs <windows.h> before it.
#include <shellapi.h>

namespace tsb {

namespace {

/// Signalled by the console handler; lives for the whole process, since the
/// handler may run at any time after PrepareStopSignal.
HANDLE StopEvent() {
  static HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI OnConsoleEvent(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::SetEvent(StopEvent());
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
  }
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Utf16ToUtf8Lenient(win32::FromSystem(wide[i])));
  }
  ::LocalFree(wide);
  return arguments;
}

bool WriteConsoleText(std::string_view utf8, bool standardError) {
  HANDLE out = ::GetStdHandle(standardError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring wide = win32::ToSystem(Utf8ToUtf16Lenient(utf8));
    std::size_t done = 0;
    while (done < wide.size()) {
      // Consoles take at most a few thousand characters per call.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (!::WriteConsoleW(out, wide.data() + done, chunk, &written, nullptr) || written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }
  std::size_t done = 0;
  while (done < utf8.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(utf8.size() - done, 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(out, utf8.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

void PrepareStopSignal() {
  StopEvent();
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForStopSignal() {
  ::WaitForSingleObject(StopEvent(), INFINITE);
}

void RequestStop() {
  ::SetEvent(StopEvent());
}

}  // namespace tsb
