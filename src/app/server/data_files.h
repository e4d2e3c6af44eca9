// What a session may send its client from the data folder: a file the program names (a picture,
// a printed document) only when it is a regular file inside the data folder, links resolved.
// An absolute name, a ".." or a name that leads outside gives nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnuvo::server {

// The file `name` (".\\x.jpg", "Pictures/x.jpg", letter case aside) stands for inside `folder`,
// resolved; nullopt when there is none, it is not a regular file, lies outside or is larger than
// `max_bytes`.
std::optional<std::filesystem::path> data_file(const std::filesystem::path& folder,
                                               const std::string& name, uint64_t max_bytes);

// Its bytes (nullopt as above, or when it cannot be read whole).
std::optional<std::string> read_data_file(const std::filesystem::path& folder,
                                          const std::string& name, uint64_t max_bytes);

}  // namespace tarnuvo::server
