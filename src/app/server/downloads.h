// A session's downloads: the file a print names goes to the client in pieces, when it is a
// regular file inside the data folder (links resolved) of at most 256 MiB; else the client is
// told there is none. Only its base name crosses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarnuvo::present {
class NetPresenter;
}

namespace tarnuvo::server {

inline constexpr uint64_t kMaxDownloadBytes = uint64_t{256} << 20;

// Sends `file` (as the program names it, relative to `folder`) as transfer `transfer`; returns
// when the last piece is queued or the client is gone. At most a few pieces lie unsent at once.
void send_download(present::NetPresenter& presenter, const std::filesystem::path& folder,
                   const std::string& file, uint32_t transfer);

}  // namespace tarnuvo::server
