/*
 * Checks that an HTTPS request to a server with an unknown self-signed certificate ends in a TLS
 * failure. The fixture creates the certificate, forks an openssl server on a loopback port and
 * polls until it takes connections. The test then sends one request and examines the error's kind,
 * and the destructor stops the child process.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Platform/Http/Http.h"
#include "tests/support/LoopbackPort.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TestEnvironment.h"

namespace kelvara::platform::http {
namespace {

using namespace std::chrono_literals;

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// A real TLS server on 127.0.0.1 whose certificate no trust store knows (openssl s_server with
// a fresh self-signed certificate for "127.0.0.1").
class UntrustedTlsServer {
 public:
  UntrustedTlsServer() {
    const auto dir = kelvara::testing::makeTempDir("tls");
    cert_ = (dir / "cert.pem").string();
    key_ = (dir / "key.pem").string();
    // The subjectAltName matches the address in the request URL, so a host name mismatch cannot be
    // what makes the client refuse.
    const auto made = kelvara::testing::runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                                    "-keyout", key_, "-out", cert_, "-days", "1", "-subj",
                                                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    // Leaves pid_ at -1 and ready_ false, so the test stops at its readiness assertion and the
    // destructor has no process to stop.
    if (made.exitCode != 0) return;
    port_ = kelvara::testing::unusedLoopbackPort();
    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string accept = "127.0.0.1:" + std::to_string(port_);
      ::execl("/usr/bin/openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert", cert_.c_str(), "-key",
              key_.c_str(), "-www", "-quiet", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The child needs time to start listening; until then connections are refused and the loop
    // retries every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!accepts(port_) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ready_ = accepts(port_);
  }
  ~UntrustedTlsServer() {
    // Guards kill(), for which a pid of -1 means every process the caller may signal. Waiting
    // afterwards reaps the child.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string& certificate() const { return cert_; }

 private:
  std::string cert_, key_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool ready_ = false;
};

TEST(HttpTls, AServerCertificateNoOneTrustsIsRefused) {
  if (::access("/usr/bin/openssl", X_OK) != 0) GTEST_SKIP() << "openssl is not installed";
  UntrustedTlsServer server;
  ASSERT_TRUE(server.ready()) << "openssl s_server did not start";
  Request r;
  r.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
  r.requestTimeout = 10s;
  try {
    (void)send(r);
    FAIL() << "an untrusted certificate was accepted";
  } catch (const HttpError& e) {
    // The kind matters: a refused connection or a timeout could also raise HttpError without
    // saying anything about the certificate.
    EXPECT_EQ(e.kind(), HttpError::Kind::tlsFailure) << e.what();
  }
}

}  // namespace
}  // namespace kelvara::platform::http
