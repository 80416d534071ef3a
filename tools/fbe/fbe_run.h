// The whole job of the "wz" export tool: `fbe DATABASE OUTPUT` reads the
// game table of the vendor's Firebird database with the embedded engine and
// writes it to OUTPUT as "wzgames.json", atomically.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tsb::fbe {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

/// The largest document the tool writes.
inline constexpr std::size_t kMaxOutputBytes = std::size_t{256} << 20;

struct FbeSettings;

/// The client libraries the tool in `toolFolder` tries, in order: the one
/// named by ClientLibrary (from that folder), the one in that folder, the
/// one in the system's own folders (a bare file name). A diagnosis may load
/// them with FirebirdApi::Load to see what the tool would find, and why not.
std::vector<std::u16string> ClientLibraryCandidates(const FbeSettings& settings,
                                                    std::u16string_view toolFolder);

/// Runs the tool. `arguments` are UTF-8, the program name first;
/// `toolPath` is the tool's own file (fbe.ini and the client library are
/// looked for beside it). Help and version text go to `out`; a failure is
/// one line in `err` (OUTPUT then stays as it was), a value with bytes that
/// do not convert adds one warning line. Returns the exit code.
int RunFbe(const std::vector<std::string>& arguments, std::u16string_view toolPath,
           std::string& out, std::string& err);

}  // namespace tsb::fbe
