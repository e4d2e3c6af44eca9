// A printed document's download through TLS. The aim is absolute: at least 50 MB/s. The copy by
// `cp` beside it is no peer doing the same job (it neither encrypts nor crosses a connection):
// it only shows the floor of any copy on this machine, so its ratio is not held to an aim.
//
// Ours: the session's side and the client's in this process, over a TLS 1.3 connection on
// 127.0.0.1 with the server's own key: server::send_download reads the 50 MB file in pieces of
// at most 1 MiB into the session's NetPresenter, whose Qt socket encrypts and writes them; the
// client's NetClient reads and decrypts the frames and client::Downloads writes them into a
// download folder under a temporary name renamed when whole. Timed from the first piece read to
// the file in place. Reference: the same file copied by the system's `cp`
// (std::filesystem::copy_file) into a folder. Rounds alternate the order; medians (ours, the
// reference, their ratio) and the aim in MB/s.
//
// Own main(): the session's socket needs Qt's event loop, which this thread spins while a
// download goes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/client/downloads.h"
#include "app/server/credentials.h"
#include "app/server/downloads.h"
#include "app/server/session.h"
#include "bench_items.h"
#include "platform/present/net/net_client.h"
#include "platform/present/net/net_presenter.h"
#include "platform/present/protocol.h"

namespace tarnuvo::bench {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One TLS connection: the session's end (a NetPresenter on a Qt socket of this thread) and the
// client's (a NetClient).
class Connection {
 public:
  explicit Connection(const fs::path& folder) {
    server::Identity id;
    if (!server::load_or_create_identity(folder, id, error_)) return;
    server_.setSslConfiguration(server::tls_configuration(id));
    QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, &server_, [this] {
      auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
      if (socket) presenter_ = present::NetPresenter::create(socket, [](const std::string&) {});
    });
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
      error_ = "cannot listen";
      return;
    }
    present::ClientOptions o;
    o.port = static_cast<uint16_t>(server_.serverPort());
    o.fingerprint = id.fingerprint;
    std::atomic<bool> opened = false;
    std::thread open([&] {
      client_ = present::NetClient::open(o, error_);
      opened = true;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while ((!opened || !presenter_) && Clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    open.join();
    if (!presenter_ && error_.empty()) error_ = "the session's end did not come up";
  }
  bool ok() const { return client_ && presenter_; }
  const std::string& error() const { return error_; }

  // Sends `file` of `folder` as the session does after a print and lets the client write it into
  // `into`; true when it arrived whole.
  bool download(const fs::path& folder, const std::string& file, const fs::path& into) {
    const uint32_t transfer = ++transfers_;
    std::atomic<bool> done = false;
    bool whole = false;
    std::thread sender([&] { server::send_download(*presenter_, folder, file, transfer); });
    std::thread receiver([&] {
      client::Downloads downloads(into);
      while (!client_->closed()) {
        std::optional<present::Message> m = client_->next(std::chrono::milliseconds(100));
        const auto* chunk = m ? std::get_if<present::FileChunk>(&*m) : nullptr;
        if (!chunk) continue;
        client::Downloads::Result r = downloads.take(*chunk);
        if (r.done) {
          whole = !r.file.empty();
          break;
        }
      }
      done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    sender.join();
    receiver.join();
    return whole;
  }

 private:
  QSslServer server_;
  std::shared_ptr<present::NetPresenter> presenter_;
  std::unique_ptr<present::NetClient> client_;
  std::string error_;
  uint32_t transfers_ = 0;
};

void BM_Download50MBThroughTls(benchmark::State& state) {
  const size_t bytes = smoke_run() ? size_t{2} << 20 : size_t{50} << 20;
  Scratch scratch("tarnuvo-download-bench");
  const fs::path root = scratch.path(), data = root / "data";
  fs::create_directories(data);
  const std::string name = "Quotation # 1 Prepared for - Acme.pdf";
  {
    std::ofstream out(data / name, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (size_t done = 0; done < bytes; done += block.size()) out << block;
  }
  Connection connection(root);
  if (!connection.ok()) {
    state.SkipWithError(connection.error().c_str());
    return;
  }
  const double mb = static_cast<double>(fs::file_size(data / name)) / (1 << 20);
  int round = 0;
  bool whole = true;
  compare_medians(
      state, 7, 0,
      [&] {
        const fs::path into = root / ("ours" + std::to_string(round));
        whole = connection.download(data, name, into) && whole;
        fs::remove_all(into);
      },
      [&] {
        const fs::path into = root / ("cp" + std::to_string(round++));
        fs::create_directory(into);
        fs::copy_file(data / name, into / name);
        fs::remove_all(into);
      });
  if (!whole) state.SkipWithError("a download did not arrive whole");
  const double ours_ms = state.counters["ours_ms"], reference_ms = state.counters["reference_ms"];
  const double ours = ours_ms > 0 ? mb / (ours_ms / 1000) : 0;
  const double reference = reference_ms > 0 ? mb / (reference_ms / 1000) : 0;
  state.counters.erase("aim_at_most");
  state.counters["ours_MB_per_s"] = ours;
  state.counters["reference_MB_per_s"] = reference;
  state.counters["aim_MB_per_s_at_least"] = 50;
  std::printf(
      "download of %.0f MB through TLS: ours %.1f MB/s (%.1f ms); the floor of a copy, "
      "cp, %.1f MB/s (%.1f ms), ratio %.2f (no aim); absolute aim >= 50 MB/s\n",
      mb, ours, ours_ms, reference, reference_ms, state.counters["ratio"].value);
}
BENCHMARK(BM_Download50MBThroughTls)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarnuvo::bench

int main(int argc, char** argv) {
  int qt_argc = 1;
  char qt_name[] = "download_bench";
  char* qt_argv[] = {qt_name, nullptr};
  QCoreApplication app(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
