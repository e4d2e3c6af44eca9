// A session's uploads: the file a client chose in an open-file dialog comes in pieces into the
// session's private folder (made and removed by the listener), and the program is given the
// copy's path, never a path of the client's machine. A file at most 256 MiB (as the CSV reader
// takes), all of a session's at most 1 GiB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/present/protocol.h"

namespace tarnuvo::server {

inline constexpr uint64_t kMaxUploadBytes = uint64_t{256} << 20;
inline constexpr uint64_t kMaxSessionUploads = uint64_t{1} << 30;

class Uploads {
 public:
  explicit Uploads(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~Uploads();
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  // A piece; false when it breaks the order of pieces (the client is then dropped). A file beyond
  // the bounds (or with no folder) is let pass unwritten, and its dialog counts as cancelled.
  bool take(const present::FileChunk& chunk);
  // The whole copy uploaded for the dialog, "" when none (then the answer counts as cancelled).
  std::string copy_for(uint32_t dialog) const;

 private:
  struct Open {
    int fd = -1;
    std::filesystem::path file;
    uint64_t size = 0;
    uint64_t written = 0;
  };
  std::filesystem::path folder_;
  std::map<uint32_t, Open> open_;
  std::map<uint32_t, std::string> whole_;
  std::set<uint32_t> refused_;
  uint64_t total_ = 0;
};

}  // namespace tarnuvo::server
