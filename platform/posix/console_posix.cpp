// Console programs on the POSIX backend: text written to the standard
// descriptors as it is, SIGINT and SIGTERM blocked in every thread and taken
// synchronously by sigwait.
#ifdef _WIN32
#error "console_posix.cpp belongs to the POSIX backend"
#endif

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/posix/handles.h"

namespace tsb {

namespace {

sigset_t StopSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return arguments;
}

bool WriteConsoleText(std::string_view utf8, bool standardError) {
  const int fd = standardError ? STDERR_FILENO : STDOUT_FILENO;
  std::size_t done = 0;
  while (done < utf8.size()) {
    const ssize_t written =
        posix::RetryOnEintr([&] { return ::write(fd, utf8.data() + done, utf8.size() - done); });
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

void PrepareStopSignal() {
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t set = StopSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaitForStopSignal() {
  sigset_t set = StopSignals();
  int received = 0;
  while (::sigwait(&set, &received) != 0) {
  }
}

void RequestStop() {
  // Sent to the process, so whichever thread waits in sigwait takes it.
  ::kill(::getpid(), SIGTERM);
}

}  // namespace tsb
