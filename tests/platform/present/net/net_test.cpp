// The session's presenter and the client's end of the wire, in one process: a TLS server of the
// test's own on 127.0.0.1 (the server's key, certificate and TLS settings, made in a temporary
// folder) serves its end on the test's thread; the NetClient works on another, as it blocks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSslServer>
#include <QSslSocket>
#include <QTest>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/server/credentials.h"
#include "app/server/session.h"
#include "platform/present/net/net_client.h"
#include "platform/present/net/net_presenter.h"
#include "support/temp_folder.h"

namespace tarnuvo::present {
namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kBound = 60s;

// Turns the event loop until `done` holds, or the bound passed; whether it holds.
template <class Done>
bool serve_until(Done done) {
  return QTest::qWaitFor(done, static_cast<int>(kBound.count()));
}

// Runs `work` on a thread of its own while the test's thread serves the server's end; its result.
template <class Work>
auto beside(Work work) {
  auto result = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(serve_until([&] { return result.wait_for(0s) == std::future_status::ready; }))
      << "the client's work did not end";
  return result.get();
}

server::Identity make_identity(const test_support::TempFolder& folder) {
  server::Identity id;
  std::string error;
  EXPECT_TRUE(server::load_or_create_identity(folder.path(), id, error)) << error;
  return id;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string bare(std::string s) {
  std::erase(s, ':');
  return s;
}

// A TLS server with the server's key and certificate on 127.0.0.1.
class Wire {
 public:
  Wire() {
    server_.setSslConfiguration(server::tls_configuration(id_));
    server_.setHandshakeTimeout(static_cast<int>(kBound.count()));
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0)) << server_.errorString().toStdString();
  }
  const server::Identity& identity() const { return id_; }

  ClientOptions options(const std::string& pin) const {
    ClientOptions o;
    o.port = server_.serverPort();
    o.fingerprint = pin;
    o.timeout = kBound;
    return o;
  }

  struct Opened {
    std::unique_ptr<NetClient> client;
    std::string error;
  };
  Opened open(const ClientOptions& o) {
    return beside([o] {
      Opened out;
      out.client = NetClient::open(o, out.error);
      return out;
    });
  }

  // The server's end of the connection just opened, encrypted.
  QSslSocket* accepted() {
    if (!serve_until([this] { return server_.hasPendingConnections(); })) return nullptr;
    return qobject_cast<QSslSocket*>(server_.nextPendingConnection());
  }

 private:
  test_support::TempFolder folder_{"tarnuvo-net"};
  server::Identity id_ = make_identity(folder_);
  QSslServer server_;
};

TEST(NetClient, OpensOnlyTheServerOfThePinnedFingerprint) {
  Wire wire;
  test_support::TempFolder elsewhere("tarnuvo-net-other");
  const server::Identity other = make_identity(elsewhere);
  const std::string seen = bare(wire.identity().fingerprint);
  const std::string refused =
      "the server's certificate has another fingerprint (" + seen + "): not the server";
  struct Case {
    const char* what;
    std::string pin;
    bool any_certificate;
    std::string error;  // "": opens
  };
  const std::vector<Case> cases = {
      {"the server's own, as the server shows it", wire.identity().fingerprint, false, ""},
      {"the server's own in capitals, no separators", upper(seen), false, ""},
      {"another server's", other.fingerprint, false, refused},
      {"none", "", false, refused},
      {"another server's, any certificate taken for the caller to compare", other.fingerprint, true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientOptions o = wire.options(c.pin);
    o.any_certificate = c.any_certificate;
    Wire::Opened opened = wire.open(o);
    EXPECT_EQ(opened.error, c.error);
    EXPECT_EQ(opened.client != nullptr, c.error.empty());
    if (opened.client) {
      EXPECT_EQ(opened.client->server_fingerprint(), seen);
    }
  }
}

// A connected client and the presenter over the server's end.
class Presenting : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(connect()); }
  void TearDown() override { ui::disconnect_presenter(presenter_.get()); }

  // A client of its own and the presenter over the server's end of its connection.
  void connect() {
    Wire::Opened opened = wire_.open(wire_.options(wire_.identity().fingerprint));
    ASSERT_TRUE(opened.client) << opened.error;
    client_ = std::move(opened.client);
    QSslSocket* end = wire_.accepted();
    ASSERT_TRUE(end);
    presenter_ = NetPresenter::create(
        end, [this](const std::string& reason) { reasons_.push_back(reason); });
  }

  Wire wire_;
  std::unique_ptr<NetClient> client_;
  std::shared_ptr<NetPresenter> presenter_;
  std::vector<std::string> reasons_;  // of `gone`, on the test's thread
};

ui::UserAction press(uint64_t seq, ui::WindowId window) {
  ui::UserAction a;
  a.seq = seq;
  a.window = window;
  a.control = 3;
  return a;
}

// A message as a line: its type, and for a refusal its number and reason.
std::string text_of(const Message& m) {
  std::string out = message_name(type_of(m));
  if (const auto* refused = std::get_if<ui::ActionRefused>(&m))
    out += " " + std::to_string(refused->seq) + ": " + refused->reason;
  return out;
}

std::string length_prefix(size_t n) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 255);
  return out;
}

TEST_F(Presenting, DropsAClientThatSendsWhatItMayNot) {
  std::string other_version = encode(press(2, 9));
  other_version[4] = static_cast<char>(kProtocolVersion + 1);
  std::string trailing = encode(press(2, 9)) + "x";
  trailing.replace(0, 4, length_prefix(trailing.size() - 4));
  const std::string bad = std::string("the client sent a bad frame: ");
  struct Case {
    const char* what;
    std::string bytes;
    std::string reason;
    // The action before it taken: a length over the cap refuses what came in the same read.
    bool before_taken = true;
  };
  const std::vector<Case> cases = {
      {"a Hello", encode(Hello{kProtocolVersion, "drive"}), "the client sent Hello"},
      {"a Login", encode(Login{"anna", "secret"}), "the client sent Login"},
      {"a message of the runtime's", encode(ui::WindowClosed{9}), "the client sent WindowClosed"},
      {"a file nobody asked for", encode(FileChunk{1, "a.txt", 3, 0, "abc", true, false}),
       "the client sent a file that was not asked for or too large"},
      {"a frame over 1 MiB", length_prefix(kMaxFrameFromClient + 1) + std::string(1024, 'x'),
       "the client sent a frame larger than 1 MiB", false},
      {"an unknown type", length_prefix(2) + std::string{char(kProtocolVersion), char(99)},
       bad + describe(DecodeError::UnknownType)},
      {"another version", other_version, bad + describe(DecodeError::BadVersion)},
      {"bytes after the fields", trailing, bad + describe(DecodeError::TrailingBytes)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases.front()) {
      ASSERT_NO_FATAL_FAILURE(connect());  // a connection of its own
    }
    // The action before the fault is taken, the one after it never.
    const std::string bytes = encode(press(1, 9)) + c.bytes + encode(press(3, 9));
    ASSERT_TRUE(client_->send_raw(bytes));
    ASSERT_TRUE(serve_until([&] { return !reasons_.empty(); })) << "the client was not dropped";
    EXPECT_EQ(reasons_, std::vector<std::string>{c.reason});
    EXPECT_TRUE(presenter_->dropped());
    if (c.before_taken) {
      EXPECT_EQ(presenter_->delivered(), 1u);
    } else {
      EXPECT_LE(presenter_->delivered(), 1u);
    }
    EXPECT_FALSE(client_->next(kBound)) << "the connection stays";
    EXPECT_TRUE(client_->closed());
    reasons_.clear();
  }
}

TEST_F(Presenting, PassesActionsToTheRuntimeAndItsAnswersBack) {
  ui::connect_presenter(presenter_);
  // The largest frame a client may send: exactly 1 MiB after its length.
  ui::UserAction largest = press(2, 77);
  largest.kind = ui::ActionKind::Type;
  largest.text.assign(1000000, 'a');
  largest.text.append(kMaxFrameFromClient + 4 - encode(largest).size(), 'a');
  ASSERT_EQ(encode(largest).size(), kMaxFrameFromClient + 4);
  ui::DialogAnswer answer;
  answer.seq = 3;
  answer.dialog = 5;
  const std::vector<Message> sent = {press(1, 77), largest, answer};
  // No window 77 is open: the runtime refuses its actions, through the presenter to the client.
  const std::vector<std::string> expected = {"ActionRefused 1: window 77 is not open",
                                             "ActionRefused 2: window 77 is not open"};
  std::vector<std::string> got = beside([&] {
    std::vector<std::string> out;
    for (const Message& m : sent) {
      if (!client_->send(m)) return out;
    }
    while (out.size() < expected.size()) {
      std::optional<Message> m = client_->next(kBound);
      if (!m) break;
      out.push_back(text_of(*m));
    }
    return out;
  });
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(serve_until([&] { return presenter_->delivered() == sent.size(); }))
      << presenter_->delivered() << " delivered";
  EXPECT_FALSE(presenter_->dropped());
  EXPECT_TRUE(reasons_.empty());
}

TEST_F(Presenting, FramesQueuedOnAnotherThreadReachTheClientWholeAndInOrder) {
  // The runtime's messages and the connection's own, from a procedure's thread, some far
  // larger than what the socket takes at once.
  std::vector<Message> queued;
  for (int i = 0; i < 60; ++i) {
    const std::string bytes(256 * 1024, static_cast<char>('a' + i % 26));
    if (i % 3 == 2)
      queued.push_back(PictureBytes{"p" + std::to_string(i), bytes});
    else
      queued.push_back(ui::WindowClosed{static_cast<ui::WindowId>(100 + i)});
  }
  auto procedure = std::async(std::launch::async, [&] {
    for (const Message& m : queued) {
      if (std::optional<ui::ToPresenter> runtime = to_presenter(m))
        presenter_->receive(*runtime);
      else
        presenter_->send(m);
    }
    return presenter_->wait_unsent_below(0, kBound);  // all written
  });
  std::vector<Message> got = beside([&] {
    std::vector<Message> out;
    while (out.size() < queued.size()) {
      std::optional<Message> m = client_->next(kBound);
      if (!m) break;
      out.push_back(std::move(*m));
    }
    return out;
  });
  ASSERT_TRUE(serve_until([&] { return procedure.wait_for(0s) == std::future_status::ready; }));
  EXPECT_TRUE(procedure.get()) << "bytes left unsent";
  ASSERT_EQ(got.size(), queued.size());
  for (size_t i = 0; i < queued.size(); ++i) EXPECT_TRUE(got[i] == queued[i]) << "message " << i;
  EXPECT_EQ(presenter_->unsent(), 0u);
  EXPECT_TRUE(reasons_.empty());
}

}  // namespace
}  // namespace tarnuvo::present
