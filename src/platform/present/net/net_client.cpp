#include "platform/present/net/net_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tarnuvo::present {
namespace {

SSL* ssl_of(void* p) { return static_cast<SSL*>(p); }

std::string normalised(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ':' || c == ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string fingerprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!X509_digest(cert, EVP_sha256(), md, &n)) return {};
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out += digits[md[i] >> 4];
    out += digits[md[i] & 15];
  }
  return out;
}

// The first bytes the server sent during the handshake, kept by the socket's read callback: a
// listener with no room says so in a line of its own instead of a handshake.
long keep_first_bytes(BIO* bio, int oper, const char* argp, size_t, int, long, int ret,
                      size_t* processed) {
  if (oper == (BIO_CB_READ | BIO_CB_RETURN) && ret > 0 && processed && argp) {
    auto* seen = reinterpret_cast<std::string*>(BIO_get_callback_arg(bio));
    constexpr size_t kKept = 64;
    if (seen && seen->size() < kKept)
      seen->append(argp, std::min(*processed, kKept - seen->size()));
  }
  return ret;
}

bool wait_fd(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, static_cast<int>(timeout.count()));
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// A TCP connection to the server (from the local address `o.from`, when given); -1 with `error`.
int connect_tcp(const ClientOptions& o, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(o.port);
  if (::getaddrinfo(o.host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    error = "unknown host";
    return -1;
  }
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && !o.from.empty() && found->ai_family == AF_INET) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, o.from.c_str(), &local.sin_addr) == 1)
      ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  bool connected = fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) == 0;
  const int why = errno;
  ::freeaddrinfo(found);
  if (!connected) {
    error = std::strerror(why);  // the caller names the host and port
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The TLS handshake on `ssl` over the socket `fd`, within `timeout`; false with `error`, which is
// kServerBusy when the listener said it has no room instead.
bool handshake(SSL* ssl, int fd, std::chrono::milliseconds timeout, std::string& error) {
  std::string first_bytes;
  BIO* socket_bio = SSL_get_rbio(ssl);
  BIO_set_callback_arg(socket_bio, reinterpret_cast<char*>(&first_bytes));
  BIO_set_callback_ex(socket_bio, &keep_first_bytes);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int r = SSL_connect(ssl);
    if (r == 1) break;
    int e = SSL_get_error(ssl, r);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && left.count() > 0 &&
        wait_fd(fd, e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, left))
      continue;
    if (first_bytes.rfind(kBusyRefusal, 0) == 0) {
      error = kServerBusy;
      return false;
    }
    char text[256] = "the connection closed";
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
    error = std::string("TLS handshake failed: ") + text;
    return false;
  }
  BIO_set_callback_ex(socket_bio, nullptr);
  BIO_set_callback_arg(socket_bio, nullptr);
  return true;
}

}  // namespace

NetClient::~NetClient() {
  close();
  if (ssl_) SSL_free(ssl_of(ssl_));
  if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::unique_ptr<NetClient> NetClient::open(const ClientOptions& o, std::string& error) {
  // The TLS library writes to the socket without MSG_NOSIGNAL: a server that closed the
  // connection must come back as a failed write, not end the client's process.
  ::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<NetClient> c(new NetClient());
  const int fd = connect_tcp(o, error);
  if (fd < 0) return nullptr;
  c->fd_ = fd;
  // The user's keys are small frames: each goes at once, not held back until the server
  // acknowledged the one before.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  c->write_check_ = std::max(o.write_check, std::chrono::milliseconds(1));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (o.plain) return c;
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  c->ctx_ = ctx;
  const int version = o.max_tls_version ? o.max_tls_version : TLS1_3_VERSION;
  SSL_CTX_set_min_proto_version(ctx, o.max_tls_version ? TLS1_VERSION : TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx, version);
  // The certificate is self-signed: it is checked by its pinned fingerprint below.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL* ssl = SSL_new(ctx);
  c->ssl_ = ssl;
  SSL_set_fd(ssl, fd);
  SSL_set_read_ahead(ssl, 1);  // a record and what follows it in one read
  if (!handshake(ssl, fd, o.timeout, error)) return nullptr;
  X509* cert = SSL_get1_peer_certificate(ssl);
  std::string seen = cert ? fingerprint(cert) : std::string();
  if (cert) X509_free(cert);
  c->fingerprint_ = seen;
  if (o.any_certificate && !seen.empty()) return c;
  if (seen.empty() || o.fingerprint.empty() || seen != normalised(o.fingerprint)) {
    error = "the server's certificate has another fingerprint (" + seen + "): not the server";
    return nullptr;
  }
  return c;
}

bool NetClient::wait_to_write(short events) {
  // In slices, so that close() is not kept waiting; every write_check without progress the
  // connection is looked at: the kernel keeps it while the server's end answers, however slowly
  // its program reads, and breaks it when that end closed, was reset or went away.
  constexpr std::chrono::milliseconds kSlice{100};
  auto waited = std::chrono::milliseconds(0);
  while (!closing_) {
    const auto slice = std::min(kSlice, write_check_ - waited);
    pollfd p{fd_, events, 0};
    const int r = ::poll(&p, 1, static_cast<int>(slice.count()));
    if (r < 0 && errno != EINTR) return false;
    if (r > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
    if (r < 0) continue;
    waited += slice;
    if (waited < write_check_) continue;
    waited = std::chrono::milliseconds(0);
    int error = 0;
    socklen_t size = sizeof error;
    tcp_info info{};
    socklen_t info_size = sizeof info;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0 ||
        ::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &info_size) != 0 ||
        info.tcpi_state != TCP_ESTABLISHED)
      return false;
    stalls_++;
  }
  return false;
}

bool NetClient::send_raw(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  return write_locked(bytes);
}

bool NetClient::write_locked(std::string_view bytes) {
  size_t done = 0;
  while (!closed_ && done < bytes.size()) {
    if (!ssl_) {
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!wait_to_write(POLLOUT)) closed_ = true;
      } else {
        closed_ = true;
      }
      continue;
    }
    int n = SSL_write(ssl_of(ssl_), bytes.data() + done, static_cast<int>(bytes.size() - done));
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    int e = SSL_get_error(ssl_of(ssl_), n);
    if ((e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) &&
        wait_to_write(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT))
      continue;
    closed_ = true;
  }
  return !closed_;
}

bool NetClient::try_send_raw(std::string_view bytes) {
  // A user's action or answer; the system reports a socket writable only while a good part of
  // its buffer is free, far more than this.
  constexpr size_t kSmall = 4096;
  if (bytes.size() > kSmall) return false;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || closed_) return false;
  pollfd p{fd_, POLLOUT, 0};
  if (::poll(&p, 1, 0) != 1 || p.revents != POLLOUT) return false;
  write_locked(bytes);
  return true;
}

bool NetClient::send(const Message& m) { return send_raw(encode(m)); }

std::optional<Message> NetClient::next(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int fd = -1;  // taken under the lock: close() sets it
    {
      std::lock_guard lock(mutex_);
      fd = fd_;
      Message m;
      if (auto e = reader_.next(m)) {
        if (*e == DecodeError::None) return m;
        closed_ = true;
        return std::nullopt;
      }
      if (closed_) return std::nullopt;
      char buf[64 * 1024];
      for (;;) {
        int n;
        if (ssl_) {
          n = SSL_read(ssl_of(ssl_), buf, sizeof buf);
          if (n <= 0) {
            int e = SSL_get_error(ssl_of(ssl_), n);
            if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) closed_ = true;
            break;
          }
        } else {
          ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
          if (r <= 0) {
            if (r == 0 || (errno != EAGAIN && errno != EINTR)) closed_ = true;
            break;
          }
          n = static_cast<int>(r);
        }
        if (!reader_.append(std::string_view(buf, static_cast<size_t>(n)))) {
          closed_ = true;
          return std::nullopt;
        }
      }
      if (auto e = reader_.next(m)) {
        if (*e == DecodeError::None) return m;
        closed_ = true;
        return std::nullopt;
      }
      if (closed_) return std::nullopt;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    wait_fd(fd, POLLIN, std::min(left, std::chrono::milliseconds(50)));
  }
}

std::string NetClient::hello(uint8_t version) {
  if (hello_done_) return {};
  std::string hello = encode(Hello{version, "drive"});
  hello[4] = static_cast<char>(version);
  if (!send_raw(hello)) return "the server closed the connection";
  std::optional<Message> m = next(std::chrono::milliseconds(35000));
  const Hello* theirs = m ? std::get_if<Hello>(&*m) : nullptr;
  if (!theirs) return "the server said no Hello";
  if (theirs->version != version)
    return "the server speaks protocol " + std::to_string(theirs->version) + ", this client " +
           std::to_string(version);
  hello_done_ = true;
  return {};
}

std::string NetClient::login(std::string_view user, std::string_view password, uint8_t version) {
  if (std::string e = hello(version); !e.empty()) return e;
  std::optional<Message> m;
  if (!send(Login{std::string(user), std::string(password)}))
    return "the server closed the connection";
  m = next(std::chrono::milliseconds(35000));
  const LoginResult* result = m ? std::get_if<LoginResult>(&*m) : nullptr;
  if (!result) return "the server gave no answer to the login";
  if (!result->accepted) return result->reason.empty() ? "refused" : result->reason;
  return {};
}

void NetClient::close() {
  closing_ = true;  // a write waiting on the socket lets go of it
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return;
  if (ssl_ && !closed_) SSL_shutdown(ssl_of(ssl_));
  ::close(fd_);
  fd_ = -1;
  closed_ = true;
}

}  // namespace tarnuvo::present
