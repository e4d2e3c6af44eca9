// The server's identity and its users, kept in the data folder.
//
//   Tarnuvo.key    the EC P-256 private key (PEM, 0600; refused when others may read it)
//   Tarnuvo.crt    its self-signed certificate (PEM); clients pin its SHA-256 fingerprint
//   Tarnuvo.users  one line a user: "NAME:scrypt:N:r:p:SALT:HASH" (hex; 0600)
//
// Every file is written whole to a temporary name and renamed into place, so a crash leaves the
// old file or the new one. Passwords are never stored, logged or shown: only their scrypt hash.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::server {

inline constexpr const char* kKeyFile = "Tarnuvo.key";
inline constexpr const char* kCertFile = "Tarnuvo.crt";
inline constexpr const char* kUsersFile = "Tarnuvo.users";

struct Identity {
  std::string key_pem;
  std::string cert_pem;
  std::string fingerprint;  // SHA-256 of the certificate, "ab:12:..."
};

// Reads the key and certificate of `folder`, first writing both when there is no key yet
// (`created` tells). False with `error` when the key is readable by others or does not load.
bool load_or_create_identity(const std::filesystem::path& folder, Identity& out, std::string& error,
                             bool* created = nullptr);
// The SHA-256 fingerprint of a PEM certificate ("" when it does not load).
std::string fingerprint_of(std::string_view cert_pem);
// Whether two fingerprints are the same, whatever their letter case and ":" separators.
bool same_fingerprint(std::string_view a, std::string_view b);

// Writes `data` to `path` through a temporary file of mode 0600 renamed into place.
bool write_private_file(const std::filesystem::path& path, std::string_view data,
                        std::string& error);

// --- Users -----------------------------------------------------------------------------------

// The scrypt parameters of every stored hash.
inline constexpr uint64_t kScryptN = uint64_t{1} << 15;
inline constexpr uint64_t kScryptR = 8;
inline constexpr uint64_t kScryptP = 1;
inline constexpr uint64_t kScryptMaxMem = 64ull * 1024 * 1024;  // the default refuses N = 2^15

struct User {
  std::string name;
  std::string salt;  // 16 bytes
  std::string hash;  // 32 bytes
};

// 1 to 64 of letters, digits, ".", "_", "-".
bool valid_user_name(std::string_view name);

// Reads the users file of `folder` (none is no users); false with `error` when it is readable
// by others or a line is malformed.
bool read_users(const std::filesystem::path& folder, std::vector<User>& out, std::string& error);
// Adds (or gives a new password to) `name`; removes `name` (false when there is none).
bool add_user(const std::filesystem::path& folder, std::string_view name, std::string_view password,
              std::string& error);
bool remove_user(const std::filesystem::path& folder, std::string_view name, std::string& error);

// Whether `password` is the password of `user`. An unknown user is hashed against a dummy, and
// hashes are compared in constant time, so that the answer's time tells nothing.
bool check_password(const std::vector<User>& users, std::string_view user,
                    std::string_view password);

}  // namespace tarnuvo::server
