#pragma once
// A small HTTPS server on 127.0.0.1 for the update-check tests, with a
// certificate authority made at test time. It serves one connection at a
// time from its own thread and stops when destroyed; every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace testtls {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// Throws instead of returning, so a failed OpenSSL step aborts the constructor instead of leaving
// a null key, certificate or context behind.
inline void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

inline KeyPtr NewKey() {
  // Creates a fresh EC key on the P-256 curve; EVP_EC_gen returns null on failure.
  KeyPtr key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Require(key != nullptr, "key generation");
  return key;
}

// A certificate for `key`, signed by issuerKey under issuer (self-signed
// when issuer is null). CA certificates may sign; leaves name 127.0.0.1.
inline CertPtr MakeCert(EVP_PKEY* key, EVP_PKEY* issuerKey, X509* issuer, const char* cn, bool ca) {
  // Shared by every call and incremented atomically, so each certificate made in this process gets
  // its own serial number.
  static std::atomic<long> serial{1};
  CertPtr cert(X509_new(), X509_free);
  // The version field counts from zero, so 2 means X.509 v3, which is needed to carry the
  // extensions added below.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Validity starts 3600 s in the past so a small clock difference does not make the certificate
  // not yet valid, and ends 86400 s (one day) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // With no issuer the subject name is also the issuer name, which makes the CA certificate
  // self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer, or the certificate itself when self-signed, supplies the subject key identifier
  // that "keyid:always" copies into a leaf's authority key identifier.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  const auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Require(ext != nullptr, "certificate extension");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  };
  // Every certificate gets a subject key identifier, so a leaf issued by this CA can name it.
  add(NID_subject_key_identifier, "hash");
  if (ca) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add(NID_authority_key_identifier, "keyid:always");
    add(NID_basic_constraints, "critical,CA:FALSE");
    add(NID_key_usage, "critical,digitalSignature");
    add(NID_ext_key_usage, "serverAuth");
    add(NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers every field and extension set above.
  Require(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "certificate signature");
  return cert;
}

// A certificate authority with one server certificate for 127.0.0.1. The CA
// certificate is written to a PEM file for the client's trust anchors.
class TestAuthority {
 public:
  // Members are initialised in declaration order: CA key, CA certificate, server key, then server
  // certificate, which needs both CA members already built.
  explicit TestAuthority(const char* name)
      : mCaKey(NewKey()),
        mCaCert(MakeCert(mCaKey.get(), mCaKey.get(), nullptr, name, true)),
        mServerKey(NewKey()),
        mServerCert(MakeCert(mServerKey.get(), mCaKey.get(), mCaCert.get(), "127.0.0.1", false)) {
    const char* tmp = std::getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty, otherwise /tmp; mkstemp replaces XXXXXX and
    // creates the file with a unique name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/q5-test-ca-XXXXXX";
    int fd = mkstemp(pattern.data());
    Require(fd >= 0, "CA file");
    // fdopen takes over the descriptor, so fclose closes the file and the descriptor together.
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, mCaCert.get());
    fclose(f);
    mCaFile = pattern;
  }
  ~TestAuthority() { unlink(mCaFile.c_str()); }

  const std::string& CaFile() const { return mCaFile; }
  X509* ServerCert() const { return mServerCert.get(); }
  EVP_PKEY* ServerKey() const { return mServerKey.get(); }

 private:
  KeyPtr mCaKey;
  CertPtr mCaCert;
  KeyPtr mServerKey;
  CertPtr mServerCert;
  std::string mCaFile;
};

enum class ServerMode {
  kAnswer,    // status line and body, then close
  kSilent,    // reads the request and never answers
  kEndless,   // answers with the body followed by padding without end
};

class TlsTestServer {
 public:
  // SIGPIPE is ignored for the whole process, so writing to a client that has hung up fails with
  // an error and does not kill the test.
  TlsTestServer(X509* cert, EVP_PKEY* key) : mCtx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free) {
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test
    Require(mCtx && SSL_CTX_use_certificate(mCtx.get(), cert) == 1 &&
                SSL_CTX_use_PrivateKey(mCtx.get(), key) == 1,
            "server context");
    // The zeroed address leaves the port at 0, so bind takes any free loopback port and
    // getsockname reads the chosen one back into mPort.
    mListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    Require(bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(mListen, 8) == 0 &&
                getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len) == 0,
            "listen on 127.0.0.1");
    mPort = ntohs(addr.sin_port);
    // The thread starts only after mListen and mPort are set, because Run uses them.
    mThread = std::thread([this] { Run(); });
  }
  // mStop must be set before join, since Run exits only when Wait sees it; the listening socket is
  // closed after join so the thread never polls a closed descriptor.
  ~TlsTestServer() {
    mStop = true;
    mThread.join();
    close(mListen);
  }

  // Takes effect for the next request whose headers are read; the lock stops Serve from seeing a
  // half-updated mode, status and body.
  void Set(ServerMode mode, int status, std::string body) {
    std::lock_guard<std::mutex> lock(mMutex);
    mMode = mode;
    mStatus = status;
    mBody = std::move(body);
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(mPort); }
  // Counts requests whose headers were read, including those in kSilent mode that never get an
  // answer.
  int Requests() const { return mRequests; }
  std::string LastRequest() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLastRequest;
  }

 private:
  // Bounds each poll and each socket read or write, and so how long the thread takes to notice
  // mStop.
  static constexpr int kPollMs = 20;

  // Waits until fd is readable or writable; false when stopping.
  bool Wait(int fd, short events) {
    // Polls in 20 ms slices and returns true at the first ready event; it returns false only after
    // mStop is set.
    pollfd p{fd, events, 0};
    while (!mStop) {
      if (poll(&p, 1, kPollMs) > 0) return true;
    }
    return false;
  }

  void Run() {
    // Serve runs inline, so a second client waits in the backlog until the first connection is
    // closed.
    while (Wait(mListen, POLLIN)) {
      int fd = accept(mListen, nullptr, nullptr);
      if (fd < 0) continue;
      Serve(fd);
      close(fd);
    }
  }

  void Serve(int fd) {
    // Receive and send timeouts make every SSL_read, SSL_write and SSL_accept return after at most
    // 20 ms; Retry then decides whether to repeat the call.
    timeval tv{0, kPollMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(mCtx.get()), SSL_free);
    SSL_set_fd(ssl.get(), fd);
    if (!Handshake(ssl.get())) return;

    std::string request;
    char buffer[1024];
    // Reads until the blank line that ends the headers, or until 8192 bytes have arrived; any
    // request body is not read.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
      int n = SSL_read(ssl.get(), buffer, sizeof buffer);
      if (n > 0) {
        request.append(buffer, n);
      } else if (!Retry(ssl.get(), n)) {
        return;
      }
    }
    ServerMode mode;
    std::string reply;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mLastRequest = request;
      mode = mMode;
      // The reply is built under the lock so that it matches the mode read at the same moment; the
      // reason phrase is always "Test".
      reply = "HTTP/1.1 " + std::to_string(mStatus) + " Test\r\nConnection: close\r\n";
      // Only kAnswer sends a Content-Length; kEndless sends none, so the client cannot know where
      // the body ends.
      if (mode == ServerMode::kAnswer) reply += "Content-Length: " + std::to_string(mBody.size()) + "\r\n";
      reply += "\r\n" + mBody;
    }
    // Counted before answering, so a test can see the request arrived even in kSilent mode.
    ++mRequests;
    if (mode == ServerMode::kSilent) {
      // Hold the connection until the client gives up.
      while (!mStop) {
        int n = SSL_read(ssl.get(), buffer, sizeof buffer);
        // Stops when the client closes or fails, or when mStop is set; timeouts alone just loop.
        if (n <= 0 && !Retry(ssl.get(), n)) break;
      }
      return;
    }
    if (!WriteAll(ssl.get(), reply)) return;
    const std::string padding(1024, 'x');
    // In kEndless mode, 1024-byte blocks of 'x' are written until a write fails, for example
    // because the client closed, or until mStop is set.
    while (mode == ServerMode::kEndless && WriteAll(ssl.get(), padding)) {
    }
    SSL_shutdown(ssl.get());
  }

  bool Handshake(SSL* ssl) {
    for (;;) {
      // SSL_accept returns 1 on success; other results go through Retry, so a handshake that keeps
      // timing out continues until stop.
      int r = SSL_accept(ssl);
      if (r == 1) return true;
      if (!Retry(ssl, r)) return false;
    }
  }

  bool WriteAll(SSL* ssl, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      // Each call writes from the first unsent byte and advances done by the count written, so a
      // partial write resumes where it stopped.
      int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
      if (n > 0) {
        done += n;
      } else if (!Retry(ssl, n)) {
        return false;
      }
    }
    return true;
  }

  // True when a timed-out socket operation should be tried again.
  bool Retry(SSL* ssl, int result) {
    int err = SSL_get_error(ssl, result);
    // Clears the thread's OpenSSL error queue so entries left by this failure cannot change what
    // SSL_get_error reports for the next call.
    ERR_clear_error();
    // A socket timeout can show up as WANT_READ/WANT_WRITE or as a SYSCALL error with errno
    // EAGAIN/EWOULDBLOCK; all of these count as retryable.
    bool timedOut = err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE ||
                    (err == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
    return timedOut && !mStop;
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> mCtx;
  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<int> mRequests{0};
  std::mutex mMutex;
  ServerMode mMode = ServerMode::kAnswer;
  int mStatus = 200;
  std::string mBody;
  std::string mLastRequest;
  std::thread mThread;
};

// A loopback port on which nothing listens.
inline int ClosedLoopbackPort() {
  // Binds to port 0 to get a free loopback port from the kernel, reads it back, then closes the
  // socket so nothing listens on that port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace testtls
