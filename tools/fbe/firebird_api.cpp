// Loading the Firebird client library and taking its C entry points.
#include "tools/fbe/firebird_api.h"

#include <cstring>

#include "platform/text.h"
#include "platform/utf.h"

#ifndef FBE_CLIENT_LIBRARY
#error "the build names the client library's file (FBE_CLIENT_LIBRARY)"
#endif

namespace tsb::fbe {

namespace {

/// A full path (drive, root or folder part) rather than a bare file name.
bool NamesAFolder(std::u16string_view candidate) {
  // The colon counts too, so a drive-relative name such as C:fbclient.dll is opened as a path.
  // Only a name with none of the three characters goes to OpenSystem.
  return candidate.find_first_of(u"\\/:") != std::u16string_view::npos;
}

// Looks up one entry point and stores it in `function`. On a miss the name is added to `*missing`
// and `function` keeps its earlier value.
template <typename Function>
bool Take(const LoadedLibrary& library, const char* name, Function& function,
          std::string* missing) {
  void* address = library.Symbol(name);
  if (address == nullptr) {
    if (!missing->empty()) *missing += ", ";
    *missing += name;
    return false;
  }
  // The symbol comes as an object pointer and the target is a function pointer, so the bytes are
  // copied instead of cast; that needs both to have the same size.
  static_assert(sizeof function == sizeof address);
  std::memcpy(&function, &address, sizeof function);
  return true;
}

// Line breaks become blanks first, so a message that ends in \r\n loses its ending together with
// the trailing blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

/// Engine messages quote file names in the system's narrow encoding; they
/// are shown as UTF-8.
std::string AsUtf8(const std::string& text) {
  // Plain ASCII is valid UTF-8 as well, so only text with other bytes is ever converted.
  if (IsValidUtf8(text)) return text;
  return Utf16ToUtf8Lenient(LenientToWide(kCpAnsi, text));
}

}  // namespace

std::unique_ptr<FirebirdApi> FirebirdApi::Load(const std::vector<std::u16string>& candidates,
                                               std::string* error) {
  std::string tried;
  for (const std::u16string& candidate : candidates) {
    std::string why;
    std::unique_ptr<LoadedLibrary> library = NamesAFolder(candidate)
                                                 ? LoadedLibrary::Open(candidate, &why)
                                                 : LoadedLibrary::OpenSystem(candidate, &why);
    if (library) {
      std::unique_ptr<FirebirdApi> api(new FirebirdApi());
      // The library has to be in place before Resolve, which looks its symbols up through
      // library_.
      api->library_ = std::move(library);
      api->source_ = candidate;
      std::string missing;
      // A library that loads but lacks an entry point is released with `api` at the end of this
      // block, and the search goes on with the next candidate.
      if (api->Resolve(&missing)) return api;
      why = "not a Firebird client library (no " + missing + ")";
    }
    if (!tried.empty()) tried += "; ";
    tried += Utf16ToUtf8Lenient(candidate) + " (" + OneLine(why) + ")";
  }
  if (error != nullptr) *error = "cannot load the Firebird client library; tried " + tried;
  return nullptr;
}

bool FirebirdApi::Resolve(std::string* missing) {
  const LoadedLibrary& l = *library_;
  bool ok = true;
  // `&=` calls Take even when ok is already false, so one message can name all the missing entry
  // points.
  ok &= Take(l, "isc_attach_database", attachDatabase, missing);
  ok &= Take(l, "isc_create_database", createDatabase, missing);
  ok &= Take(l, "isc_detach_database", detachDatabase, missing);
  ok &= Take(l, "isc_start_transaction", startTransaction, missing);
  ok &= Take(l, "isc_commit_transaction", commitTransaction, missing);
  ok &= Take(l, "isc_rollback_transaction", rollbackTransaction, missing);
  ok &= Take(l, "isc_dsql_allocate_statement", allocateStatement, missing);
  ok &= Take(l, "isc_dsql_prepare", prepare, missing);
  ok &= Take(l, "isc_dsql_describe", describe, missing);
  ok &= Take(l, "isc_dsql_execute", execute, missing);
  ok &= Take(l, "isc_dsql_execute_immediate", executeImmediate, missing);
  ok &= Take(l, "isc_dsql_fetch", fetch, missing);
  ok &= Take(l, "isc_dsql_free_statement", freeStatement, missing);
  ok &= Take(l, "isc_open_blob2", openBlob, missing);
  ok &= Take(l, "isc_get_segment", getSegment, missing);
  ok &= Take(l, "isc_close_blob", closeBlob, missing);
  ok &= Take(l, "fb_interpret", interpret, missing);
  return ok;
}

std::string FirebirdApi::Messages(const ISC_STATUS* status) const {
  std::string text;
  const ISC_STATUS* cursor = status;
  char buffer[1024];
  // A status vector holds a handful of messages; the bound only guards
  // against a library that never reports the end.
  for (int i = 0; i < 32; ++i) {
    // Each call moves `cursor` on to the next message of the vector, and a length of 0 marks the
    // end.
    ISC_LONG length = interpret(buffer, sizeof buffer, &cursor);
    if (length <= 0) break;
    if (!text.empty()) text += "; ";
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text.empty() ? "unknown Firebird error" : OneLine(AsUtf8(text));
}

std::u16string ClientLibraryFileName() {
  return Utf8ToUtf16Lenient(FBE_CLIENT_LIBRARY);
}

bool HasErrorCode(const ISC_STATUS* status, ISC_STATUS code) {
  for (std::size_t i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
    const ISC_STATUS argument = status[i];
    if (argument == isc_arg_gds && status[i + 1] == code) return true;
    // An argument takes two slots, its type and its value, except a counted string, which takes
    // three: type, length and pointer. Moving by whole arguments keeps a length or a number from
    // being read as an argument type.
    i += argument == isc_arg_cstring ? 3 : 2;
  }
  return false;
}

}  // namespace tsb::fbe
