/*
 * Keeps one "host:port fingerprint" line per server in a text file. `pinned` scans it for the key,
 * and `pin` rebuilds the whole file from every line of another key plus the new line, written
 * through write_private_file.
 */
#include "app/client/pins.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/server/credentials.h"

namespace tarnuvo::client {
namespace fs = std::filesystem;

namespace {

std::string key_of(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// The file's lines but the one of `key`.
std::string others(const fs::path& file, const std::string& key) {
  std::ifstream in(file);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    // Blank lines and every line of this key are dropped, so duplicates collapse into the one new
    // line.
    if (first.empty() || first == key) continue;
    out += line + "\n";
  }
  return out;
}

}  // namespace

fs::path pins_file() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  fs::path base;
  // Only an absolute XDG_CONFIG_HOME is used; with HOME unset too, the base is "./.config".
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : ".") / ".config";
  }
  return base / "tarnuvo" / "servers";
}

std::string pinned(const fs::path& file, const std::string& host, int port) {
  std::ifstream in(file);
  const std::string key = key_of(host, port);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, fingerprint;
    words >> first >> fingerprint;
    // The first line with the key wins, and its fingerprint is returned as stored.
    if (first == key) return fingerprint;
  }
  return {};
}

bool pin(const fs::path& file, const std::string& host, int port, const std::string& fingerprint,
         std::string& error) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  ::chmod(file.parent_path().c_str(), 0700);
  const std::string key = key_of(host, port);
  return server::write_private_file(
      file, others(file, key) + key + " " + colon_form(fingerprint) + "\n", error);
}

std::string colon_form(const std::string& fingerprint) {
  std::string out;
  int digits = 0;
  for (char c : fingerprint) {
    // Non-hex characters are skipped and a colon goes before every pair after the first. For
    // example, "AB CD:ef" becomes "ab:cd:ef".
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    if (digits && digits % 2 == 0) out += ':';
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++digits;
  }
  return out;
}

}  // namespace tarnuvo::client
