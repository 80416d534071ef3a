// A small HTTPS server on loopback for the tests and benchmarks of online/.
//
//   tsb_https_test_server --folder <dir> [--parent-pid <pid>]
//
// At start it makes a test certificate authority and a server certificate for
// 127.0.0.1 and localhost signed by it, plus a second, unrelated authority,
// and writes into <dir>: ca.pem, other_ca.pem, ca_path and other_ca_path (the
// full native paths of the two files), then port (the listening port, written
// last, under a temporary name and renamed, so a reader never sees half of
// it). <dir> may be given in Windows form (Z:\tmp\x). A second port, written
// to silent_port before port, accepts connections and never sends a byte on
// them: a service that is up but does not answer.
//
// Routes:
//   /status/<n>     status n with the body "status page <n>"
//   /stall          sends "partial-" and then nothing until the server stops
//   /endless        a body that never ends, 64 KiB at a time
//   /drip           one byte every 20 ms until the server stops
//   /barrier        answers once two requests are waiting in it (or after 5 s)
//   /echo-header    the value of the request header X-Tsb-Test
//   /redirect       302 to /status/200
//   /count?path=p   how many times page p was requested
//   /silent/count   how many connections the silent port has accepted
//   /silent/release closes every connection the silent port holds
//   /quit           stops the server
//   anything else   the file <dir>/pages/<path without the first "/", each
//                   "/" replaced by "_">, status 200, or 404 when it is missing
//
// The server ends on /quit, when the parent process is gone, when <dir> is
// removed, or after 30 minutes.
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

// An elliptic-curve key for the server, whose signatures only the TLS
// library checks.
KeyPtr MakeServerKey() {
  return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", const_cast<char*>("P-256")));
}

// An RSA key for an authority, whose signatures are the ones in the
// certificates. Under Wine, libcurl's Schannel check rejected about one
// server start in thirty whose certificates were signed with a fresh ECDSA
// key (CURLE_PEER_FAILED_VERIFICATION on the first request); with RSA no
// start in hundreds failed.
KeyPtr MakeAuthorityKey() {
  return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` under the
// name of `issuer` (itself when issuer is null).
CertPtr MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                 long serial, bool authority) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("TitleShelfBridge tests"), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (authority) {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         // The address also as a DNS name: libcurl's Schannel backend (the
         // Windows build) matches the host only against DNS names.
         AddExtension(cert.get(), signer, NID_subject_alt_name,
                      "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost") &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
  }
  if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return nullptr;
  return cert;
}

bool WritePem(const fs::path& file, X509* cert) {
  FILE* out = std::fopen(file.string().c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = PEM_write_X509(out, cert) == 1;
  return std::fclose(out) == 0 && written;
}

bool WriteText(const fs::path& file, const std::string& text) {
  const fs::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    if (!out) return false;
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  return !error;
}

// Accepts a native path or a Windows path on drive Z: (the root), on a drive
// mapped by TSB_DRIVE_<letter>, or, when a Windows program started this one
// under Wine, on a drive of its Wine prefix (WINEPREFIX/dosdevices/<letter>:).
fs::path NativeFolder(std::string text) {
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    std::string root = "/";
    if (letter != 'Z') {
      const std::string variable = std::string("TSB_DRIVE_") + letter;
      const char* mapped = std::getenv(variable.c_str());
      const char* winePrefix = std::getenv("WINEPREFIX");
      if (mapped != nullptr) {
        root = std::string(mapped) + "/";
      } else if (winePrefix != nullptr && *winePrefix != '\0') {
        root = std::string(winePrefix) + "/dosdevices/" +
               static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + ":/";
      }
    }
    std::string rest = text.substr(2);
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    text = root + rest;
  }
  return fs::path(text);
}

std::string PageName(const std::string& path) {
  std::string name = path.substr(path.empty() || path[0] != '/' ? 0 : 1);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

bool ReadFileText(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// The silent port: accepts every connection and holds it open without a
// word until Release, which closes them (the client sees the server hang up).
class SilentListener {
 public:
  SilentListener() = default;
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  ~SilentListener() {
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    Release();
  }

  // Listens on a free loopback port; 0 when that fails.
  int Start() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 128) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return 0;
    }
    thread_ = std::thread([this] {
      for (;;) {
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection < 0) return;  // the listening socket was shut down
        std::lock_guard<std::mutex> lock(mutex_);
        held_.push_back(connection);
        ++accepted_;
      }
    });
    return ntohs(address.sin_port);
  }

  long Accepted() {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const int connection : held_) ::close(connection);
    held_.clear();
  }

 private:
  int socket_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<int> held_;
  long accepted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string folderText;
  long parentPid = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--folder") folderText = argv[i + 1];
    if (option == "--parent-pid") parentPid = std::strtol(argv[i + 1], nullptr, 10);
  }
  if (folderText.empty()) {
    std::fprintf(stderr, "usage: tsb_https_test_server --folder <dir> [--parent-pid <pid>]\n");
    return 2;
  }
  const fs::path folder = fs::absolute(NativeFolder(folderText));
  std::error_code error;
  fs::create_directories(folder / "pages", error);

  KeyPtr caKey = MakeAuthorityKey();
  KeyPtr otherKey = MakeAuthorityKey();
  KeyPtr serverKey = MakeServerKey();
  if (!caKey || !otherKey || !serverKey) return 3;
  CertPtr ca = MakeCert(caKey.get(), "TitleShelfBridge test CA", nullptr, caKey.get(), 1, true);
  CertPtr other =
      MakeCert(otherKey.get(), "TitleShelfBridge test CA", nullptr, otherKey.get(), 2, true);
  if (!ca || !other) return 3;
  CertPtr serverCert = MakeCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 3, false);
  if (!serverCert) return 3;
  if (!WritePem(folder / "ca.pem", ca.get()) || !WritePem(folder / "other_ca.pem", other.get()) ||
      !WriteText(folder / "ca_path", (folder / "ca.pem").string()) ||
      !WriteText(folder / "other_ca_path", (folder / "other_ca.pem").string())) {
    return 4;
  }

  httplib::SSLServer server(serverCert.get(), serverKey.get());
  if (!server.is_valid()) return 5;
  server.set_keep_alive_max_count(1000000);
  server.set_keep_alive_timeout(60);
  // Without it, delayed acknowledgements hold every small answer back ~40 ms.
  server.set_tcp_nodelay(true);

  std::atomic<bool> stopping{false};
  std::atomic<bool> listenEnded{false};
  std::mutex mutex;
  std::condition_variable changed;
  int waitingInBarrier = 0;
  std::map<std::string, long> pageCounts;

  // Only flags the stop; the watchdog thread stops the server, since a
  // handler cannot wait for its own server to end.
  auto stop = [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    changed.notify_all();
  };

  server.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::atoi(req.matches[1].str().c_str());
    res.set_content("status page " + req.matches[1].str(), "text/plain");
  });
  server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("partial-", 8);
        return true;
      }
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return stopping.load(); });
      return false;
    });
  });
  server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 * 1024, 'x');
      // A write fails once the client has gone; that ends the provider.
      return !stopping.load() && sink.write(chunk.data(), chunk.size());
    });
  });
  server.Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return stopping.load(); });
      return !stopping.load() && sink.write("d", 1);
    });
  });
  server.Get("/barrier", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock<std::mutex> lock(mutex);
    ++waitingInBarrier;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(5),
                     [&] { return waitingInBarrier >= 2 || stopping.load(); });
    res.set_content("barrier", "text/plain");
  });
  server.Get("/echo-header", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("X-Tsb-Test"), "text/plain");
  });
  server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/status/200");
  });
  server.Get("/count", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex);
    res.set_content(std::to_string(pageCounts[req.get_param_value("path")]), "text/plain");
  });
  SilentListener silent;
  const int silentPort = silent.Start();
  if (silentPort <= 0 || !WriteText(folder / "silent_port", std::to_string(silentPort))) return 6;
  server.Get("/silent/count", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(silent.Accepted()), "text/plain");
  });
  server.Get("/silent/release", [&](const httplib::Request&, httplib::Response& res) {
    silent.Release();
    res.set_content("released", "text/plain");
  });
  server.Get("/quit", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("bye", "text/plain");
    stop();
  });
  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++pageCounts[req.path];
    }
    std::string body;
    if (!ReadFileText(folder / "pages" / PageName(req.path), body)) {
      res.status = 404;
      res.set_content("no page", "text/plain");
      return;
    }
    res.set_content(body, "text/plain; charset=utf-8");
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0 || !WriteText(folder / "port", std::to_string(port))) return 6;

  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(30);
    const fs::path parent = "/proc/" + std::to_string(parentPid);
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
      changed.wait_for(lock, std::chrono::milliseconds(200));
      if ((parentPid > 0 && !fs::exists(parent)) || !fs::exists(folder / "pages") ||
          std::chrono::steady_clock::now() > deadline) {
        stopping = true;
        changed.notify_all();
      }
    }
    lock.unlock();
    // Repeated, in case the stop came before the server began to listen.
    while (!listenEnded) {
      server.stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  server.listen_after_bind();
  listenEnded = true;
  stop();
  watchdog.join();
  return 0;
}
