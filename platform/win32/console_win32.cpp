// Console programs on Windows: the wide command line as UTF-8, and Ctrl-C,
// Ctrl-Break and console close turned into one stop request.
#ifndef _WIN32
#error "console_win32.cpp belongs to the Win32 backend"
#endif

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
