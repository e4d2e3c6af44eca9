/*
 * Hands links and files to a replaceable opener, or by default to xdg-open, which gets them as a
 * separate argument. Both openers share one mutex and are copied out under it. The opener then
 * runs without the lock held.
 */
#include "platform/shell/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace tarnuvo::shell {
namespace {

std::mutex g_mutex;
Opener g_opener;
Opener g_file_opener;

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  // Only s is lowered, so every prefix passed must be written in lower case.
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool spawn_opener(const std::string& url) {
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for the program; a nonzero return means it could not be started.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // The opener returns quickly; reap it without making the caller wait.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

bool openable_url(std::string_view url) {
  std::string_view rest;
  if (starts_with_nocase(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_nocase(url, "http://")) {
    rest = url.substr(7);
  } else if (starts_with_nocase(url, "mailto:")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty()) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
  });
}

void set_opener(Opener opener) {
  std::lock_guard lock(g_mutex);
  g_opener = std::move(opener);
}

bool open_url(std::string_view url) {
  if (!openable_url(url)) return false;
  Opener opener;
  {
    std::lock_guard lock(g_mutex);
    opener = g_opener;
  }
  std::string u(url);
  return opener ? opener(u) : spawn_opener(u);
}

}  // namespace tarnuvo::shell

namespace tarnuvo::shell {

void set_file_opener(Opener opener) {
  std::lock_guard lock(g_mutex);
  g_file_opener = std::move(opener);
}

bool open_file(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::error_code ec;
  // is_regular_file follows links, so a link to a regular file passes. lexically_normal below
  // removes "." and ".." parts from the name handed over.
  const std::filesystem::path absolute = std::filesystem::absolute(std::string(path), ec);
  if (ec || !std::filesystem::is_regular_file(absolute, ec) || ec) return false;
  Opener opener;
  {
    std::lock_guard lock(g_mutex);
    opener = g_file_opener;
  }
  const std::string name = absolute.lexically_normal().string();
  return opener ? opener(name) : spawn_opener(name);
}

}  // namespace tarnuvo::shell
