// A printed document's download, its pieces through the wire format, against `cp`.
//
// Ours: a 50 MB file read in pieces of at most 1 MiB as a session sends it (present::FileChunk),
// each encoded to its frame, the frames cut and decoded by the client's FrameReader, and written
// by client::Downloads into a download folder under a temporary name renamed when whole. The
// TLS connection itself is not part of it (thinclient_bench measures a session's round trips).
// Reference: the same file copied by the system's `cp` (std::filesystem::copy_file) into the
// folder. Rounds alternate the order; medians. Aim: ours at least 50 MB/s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/client/downloads.h"
#include "bench_items.h"
#include "platform/present/protocol.h"

namespace tarnuvo::bench {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_of(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The session's side and the client's, one piece at a time.
void download(const fs::path& file, const fs::path& into, uint32_t transfer) {
  client::Downloads downloads(into);
  present::FrameReader reader(present::kMaxFrameToClient);
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  present::FileChunk c;
  c.transfer = transfer;
  c.name = file.filename().string();
  c.size = fs::file_size(file);
  do {
    c.bytes.resize(present::kMaxFileChunk);
    ssize_t n = ::read(fd, c.bytes.data(), c.bytes.size());
    c.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    c.last = c.offset + c.bytes.size() >= c.size;
    reader.append(present::encode(c));
    present::Message m;
    while (auto e = reader.next(m)) {
      if (*e == present::DecodeError::None) downloads.take(std::get<present::FileChunk>(m));
    }
    c.offset += c.bytes.size();
  } while (!c.last && !c.bytes.empty());
  ::close(fd);
}

void BM_Download50MB(benchmark::State& state) {
  const size_t bytes = smoke_run() ? size_t{2} << 20 : size_t{50} << 20;
  char pattern[] = "/tmp/tarnuvo-download-bench-XXXXXX";
  const fs::path root = ::mkdtemp(pattern);
  const fs::path source = root / "Quotation # 1 Prepared for - Acme.pdf";
  {
    std::ofstream out(source, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (size_t done = 0; done < bytes; done += block.size()) out << block;
  }
  const double mb = static_cast<double>(fs::file_size(source)) / (1 << 20);
  std::vector<double> ours, reference;
  uint32_t transfer = 0;
  const int rounds = smoke_run() ? 1 : 7;
  for (auto _ : state) {
    for (int r = 0; r < rounds; ++r) {
      const fs::path a = root / ("ours" + std::to_string(r)), b = root / ("cp" + std::to_string(r));
      fs::create_directory(b);
      auto run_ours = [&] {
        auto t0 = Clock::now();
        download(source, a, ++transfer);
        ours.push_back(seconds_of(t0));
      };
      auto run_cp = [&] {
        auto t0 = Clock::now();
        fs::copy_file(source, b / source.filename());
        reference.push_back(seconds_of(t0));
      };
      if (r % 2 == 0) {
        run_ours();
        run_cp();
      } else {
        run_cp();
        run_ours();
      }
      if (fs::file_size(a / source.filename()) != fs::file_size(source))
        state.SkipWithError("the download is not whole");
      fs::remove_all(a);
      fs::remove_all(b);
    }
  }
  const double ours_s = median(ours), reference_s = median(reference);
  report_speed(state, ours_s, reference_s, 0);
  state.counters["ours_MB_per_s"] = ours_s > 0 ? mb / ours_s : 0;
  state.counters["reference_MB_per_s"] = reference_s > 0 ? mb / reference_s : 0;
  state.counters["aim_MB_per_s_at_least"] = 50;
  fs::remove_all(root);
}
BENCHMARK(BM_Download50MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tarnuvo::bench
