// The servers a desktop client trusts: one line a server, "HOST:PORT FINGERPRINT", in
// ~/.config/tarnuvo/servers ($XDG_CONFIG_HOME when set), 0600, rewritten atomically. A server's
// certificate is pinned at the first connection the user confirms; another certificate later is
// refused.
#pragma once

#include <filesystem>
#include <string>

namespace tarnuvo::client {

// The pins file of this user.
std::filesystem::path pins_file();

// The fingerprint pinned for host:port ("" when none), as written.
std::string pinned(const std::filesystem::path& file, const std::string& host, int port);
// Pins (or pins anew) the fingerprint of host:port, the other lines kept; false with `error`.
bool pin(const std::filesystem::path& file, const std::string& host, int port,
         const std::string& fingerprint, std::string& error);

// "ab:cd:..." from any spelling of a fingerprint (colons, spaces, case).
std::string colon_form(const std::string& fingerprint);

}  // namespace tarnuvo::client
