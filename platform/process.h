// Finding running programs and running an external command with a time limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tsb {

/// Called for each matching process with its id and its full program path
/// (the bare file name when the process cannot be opened). Returning true
/// ends the walk.
using ProcessCallback = std::function<bool(std::uint32_t processId, const char16_t* programPath)>;

/// Called for each chunk of captured output (zero-terminated after its last
/// byte, at most 8191 bytes). Returning false asks RunCmd to end the child.
using OutputCallback = std::function<bool(const char* data, std::uint32_t size)>;

/// Holds 260 wide characters, terminating zero included.
inline constexpr std::size_t kProgramPathCapacity = 260;
/// Exit code of a process that is still running.
inline constexpr std::uint32_t kStillActive = 259;

/// Walks the running processes. A process matches when its program file name
/// equals `name` exactly, case included (`substring` false), or contains
/// `name` with letters compared without case (`substring` true). A device
/// path (\Device\...) is handed on as \??\GLOBALROOT\Device\...; a path that
/// would not fit 260 characters with that prefix is handed on unprefixed.
/// With an empty callback the walk stops at the first match. Returns true
/// when any process matched; false without calling back when the process list
/// cannot be read.
bool FindProcess(std::u16string_view name, const ProcessCallback& callback, bool substring);

/// Runs `commandLine` (Windows quoting rules) hidden, in `currentFolder`
/// (nullptr: the caller's), standard input none. With a callback, standard
/// output and error are captured and handed on in chunks, and the child is
/// ended once it has been silent for more than 5 s (so the limit is 5 s
/// without output, not 5 s in all). Without a callback, RunCmd waits at most
/// 5 s and leaves a child still running then running. Stores the exit code
/// in `*exitCode` (259 for a child still running). Returns false only when
/// the pipe or the process cannot be created; a child that times out, is
/// ended or fails still gives true.
bool RunCmd(std::u16string& commandLine, const char16_t* currentFolder,
            const OutputCallback& callback, std::uint32_t* exitCode);

/// Starts `commandLine` (Windows quoting rules) in `folder` (nullptr: the
/// caller's) without waiting for it; stores its id. For tests and tools that
/// need a program running under a given name.
bool StartProcess(std::u16string_view commandLine, const char16_t* folder,
                  std::uint32_t* processId);

/// Ends the process with the given id (used by tests to clean up children
/// that RunCmd left running). Returns true when it was ended.
bool TerminateProcessById(std::uint32_t processId);

/// The id of the calling process and thread.
std::uint32_t CurrentProcessId();
std::uint32_t CurrentThreadId();

}  // namespace tsb
