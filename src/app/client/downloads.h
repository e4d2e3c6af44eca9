// The client's side of downloads: the pieces of a file the session sends are written into the
// download folder under a temporary name, and the file takes its own name only when whole, never
// over a file already there ("x.pdf", then "x (1).pdf", ...). Only a base name, made safe as the
// program's PDF names are, is used. No Qt: the drive tool downloads too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/present/protocol.h"

namespace tarnuvo::client {

class Downloads {
 public:
  explicit Downloads(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  struct Result {
    bool done = false;           // the transfer ended (whole, missing or failed)
    std::filesystem::path file;  // where it was written (empty unless whole)
    std::string said;            // what the user is told
  };
  // Takes a piece; pieces out of order, beyond the size the first announced or of an unknown
  // transfer end it as failed.
  Result take(const present::FileChunk& chunk);

  // The name a download of `name` is given in the folder: its base name, made safe.
  static std::string local_name(const std::string& name);

 private:
  struct Open {
    int fd = -1;
    std::filesystem::path temp;
    std::string name;
    uint64_t size = 0;
    uint64_t written = 0;
  };
  Result fail(uint32_t transfer, std::string name);  // by value: it may be the one erased

  std::filesystem::path folder_;
  std::map<uint32_t, Open> open_;
};

inline constexpr uint64_t kMaxDownload = uint64_t{256} << 20;

}  // namespace tarnuvo::client
