/*
 * Keeps the server's identity and users as files in one folder. load_or_create_identity makes a
 * P-256 key with a self-signed certificate when there is no key file, writes both through
 * write_private_file, then checks the key file's mode, reads both back, checks that they match and
 * computes the certificate's SHA-256 fingerprint. User lines hold a name, the scrypt parameters
 * and a hex salt and hash; add_user and remove_user read the whole file, change the list and write
 * it back whole, and check_password hashes the given password with the user's salt and compares
 * the result.
 */
#include "app/server/credentials.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace tarnuvo::server {
namespace fs = std::filesystem;
namespace {

// One deleter for the three OpenSSL types, so Owned<T> frees each with its own free function on
// every return path.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

// Two lowercase digits a byte, high nibble first: the byte 0x3A gives "3a".
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The inverse of hex, taking either letter case; an odd length or a character that is not a hex
// digit answers false.
bool unhex(std::string_view text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Copies the memory BIO's contents; an empty BIO gives an empty string.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

// The file whole; false when it cannot be read.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  // Only a hard stream error counts as failure here; reaching the end of the file does not.
  return !in.bad();
}

// A private file must not be open to the group or others.
bool private_enough(const fs::path& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  // 077 covers the group and other bits: a file of mode 640 has 040 set and is refused, and the
  // message shows its three octal digits, "640".
  if (st.st_mode & 077) {
    error = path.string() + " may be read by others (mode " +
            std::to_string((st.st_mode >> 6) & 7) + std::to_string((st.st_mode >> 3) & 7) +
            std::to_string(st.st_mode & 7) + "); make it 600 (chmod 600)";
    return false;
  }
  return true;
}

// Builds a key and an X.509 v3 certificate (version value 2) signed with that same key, so subject
// and issuer are the one name, and returns both as PEM text without writing any file.
bool make_identity(Identity& out, std::string& error) {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  Owned<X509> cert(X509_new());
  if (!key || !cert) {
    error = "no key could be made";
    return false;
  }
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 16-byte serial positive as an ASN.1 integer.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Valid from one hour before now until 20 times 365 days after now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60 * 60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365 * 20);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Tarnuvo server"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_set_pubkey(cert.get(), key.get());
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    error = "the certificate could not be signed";
    return false;
  }
  Owned<BIO> kb(BIO_new(BIO_s_mem())), cb(BIO_new(BIO_s_mem()));
  if (!PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_bio_X509(cb.get(), cert.get())) {
    error = "the key could not be written";
    return false;
  }
  out.key_pem = bio_text(kb.get());
  out.cert_pem = bio_text(cb.get());
  return true;
}

}  // namespace

// A leftover ".part" file is removed first because O_EXCL refuses one that exists; O_NOFOLLOW
// refuses a link at the temporary name.
bool write_private_file(const fs::path& path, std::string_view data, std::string& error) {
  fs::path temp = path;
  temp += ".part";
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = temp.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  // Loops over partial writes and retries after EINTR; an error or a write of zero bytes stops the
  // loop with ok false.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // fchmod sets exactly 0600 whatever the umask left, and fsync puts the bytes on disk before the
  // rename makes them the file's content.
  ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  // close runs even when an earlier step failed, so the descriptor is not left open.
  ok = (::close(fd) == 0) && ok;
  // On any failure the temporary file is removed and the target keeps its previous content.
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    error = path.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// The digest of the certificate's DER form as pairs of lowercase hex digits joined by colons, so
// the bytes 0xAB 0x12 give "ab:12"; empty when the PEM does not parse or the digest fails.
std::string fingerprint_of(std::string_view cert_pem) {
  Owned<BIO> bio(BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size())));
  Owned<X509> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) return {};
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!X509_digest(cert.get(), EVP_sha256(), md, &n)) return {};
  std::string h = hex(std::string_view(reinterpret_cast<char*>(md), n));
  std::string out;
  for (size_t i = 0; i < h.size(); i += 2) out += (i ? ":" : "") + h.substr(i, 2);
  return out;
}

// Strips colons and spaces and lowercases both, so "AB:12" equals "ab12"; two empty fingerprints
// never count as the same.
bool same_fingerprint(std::string_view a, std::string_view b) {
  auto norm = [](std::string_view s) {
    std::string out;
    for (char c : s) {
      if (c == ':' || c == ' ') continue;
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
  };
  std::string x = norm(a), y = norm(b);
  return !x.empty() && x == y;
}

bool load_or_create_identity(const fs::path& folder, Identity& out, std::string& error,
                             bool* created) {
  const fs::path key_path = folder / kKeyFile, cert_path = folder / kCertFile;
  if (created) *created = false;
  std::error_code ec;
  // Only a missing key file leads to a new identity; a key without its certificate fails later, at
  // the read.
  if (!fs::exists(key_path, ec)) {
    Identity made;
    if (!make_identity(made, error)) return false;
    // The certificate first: a key without it is made again, never the other way round.
    if (!write_private_file(cert_path, made.cert_pem, error) ||
        !write_private_file(key_path, made.key_pem, error))
      return false;
    if (created) *created = true;
  }
  // Only the key file's mode is checked here.
  if (!private_enough(key_path, error)) return false;
  if (!read_file(key_path, out.key_pem) || !read_file(cert_path, out.cert_pem)) {
    error = "the key or the certificate cannot be read in " + folder.string();
    return false;
  }
  // The two must belong together.
  Owned<BIO> kb(BIO_new_mem_buf(out.key_pem.data(), static_cast<int>(out.key_pem.size())));
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
  Owned<BIO> cb(BIO_new_mem_buf(out.cert_pem.data(), static_cast<int>(out.cert_pem.size())));
  Owned<X509> cert(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
  // X509_check_private_key answers 1 only when the certificate's public key belongs to the loaded
  // key; a failed parse of either also ends here.
  if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
    error = std::string(kKeyFile) + " and " + kCertFile + " do not load or do not match";
    return false;
  }
  out.fingerprint = fingerprint_of(out.cert_pem);
  return true;
}

// --- Users -------------------------------------------------------------------------------------

namespace {

// Derives 32 bytes with the fixed cost parameters and wipes the stack copy once it has been copied
// into out.
bool scrypt(std::string_view password, std::string_view salt, std::string& out) {
  unsigned char key[32];
  if (EVP_PBE_scrypt(password.data(), password.size(),
                     reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), kScryptN,
                     kScryptR, kScryptP, kScryptMaxMem, key, sizeof key) != 1)
    return false;
  out.assign(reinterpret_cast<char*>(key), sizeof key);
  OPENSSL_cleanse(key, sizeof key);
  return true;
}

// Writes every user in the form read_users accepts, always with the current kScrypt parameters,
// one line each, ending in a newline.
std::string users_text(const std::vector<User>& users) {
  std::string out;
  for (const User& u : users)
    out += u.name + ":scrypt:" + std::to_string(kScryptN) + ":" + std::to_string(kScryptR) + ":" +
           std::to_string(kScryptP) + ":" + hex(u.salt) + ":" + hex(u.hash) + "\n";
  return out;
}

}  // namespace

// isalnum is given an unsigned char so that bytes above 127 are not passed as negative values.
bool valid_user_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
      return false;
  return true;
}

bool read_users(const fs::path& folder, std::vector<User>& out, std::string& error) {
  out.clear();
  const fs::path path = folder / kUsersFile;
  std::error_code ec;
  // A missing file answers true with an empty list, but a file that cannot be read or that others
  // may read is an error.
  if (!fs::exists(path, ec)) return true;
  if (!private_enough(path, error)) return false;
  std::string text;
  if (!read_file(path, text)) {
    error = path.string() + " cannot be read";
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  // n counts every line, blank ones included, so the error names the line as it stands in the
  // file.
  for (int n = 1; std::getline(lines, line); ++n) {
    if (line.empty()) continue;
    std::vector<std::string> f;
    std::istringstream parts(line);
    // Splits on ':'; a line ending in ':' gives no empty last field, so it has six fields and is
    // refused.
    for (std::string p; std::getline(parts, p, ':');) f.push_back(p);
    User u;
    // A line with other parameters, a salt that is not 16 bytes or a hash that is not 32 bytes is
    // refused, and the whole read fails at the first such line.
    if (f.size() != 7 || !valid_user_name(f[0]) || f[1] != "scrypt" ||
        f[2] != std::to_string(kScryptN) || f[3] != std::to_string(kScryptR) ||
        f[4] != std::to_string(kScryptP) || !unhex(f[5], u.salt) || !unhex(f[6], u.hash) ||
        u.salt.size() != 16 || u.hash.size() != 32) {
      error = path.string() + ":" + std::to_string(n) + ": not a user line";
      return false;
    }
    u.name = f[0];
    out.push_back(std::move(u));
  }
  return true;
}

bool add_user(const fs::path& folder, std::string_view name, std::string_view password,
              std::string& error) {
  if (!valid_user_name(name)) {
    error = "a user name is 1 to 64 letters, digits, \".\", \"_\" or \"-\"";
    return false;
  }
  if (password.empty()) {
    error = "the password is empty";
    return false;
  }
  std::vector<User> users;
  // The existing users are read first, so a malformed file, or one others may read, stops the
  // change instead of being overwritten.
  if (!read_users(folder, users, error)) return false;
  User u;
  u.name = std::string(name);
  u.salt.resize(16);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(u.salt.data()), 16) != 1 ||
      !scrypt(password, u.salt, u.hash)) {
    error = "the password could not be hashed";
    return false;
  }
  // An entry of the same name is dropped, so adding a known name replaces its salt and hash and
  // moves the user to the end of the file.
  std::erase_if(users, [&](const User& x) { return x.name == name; });
  users.push_back(std::move(u));
  return write_private_file(folder / kUsersFile, users_text(users), error);
}

bool remove_user(const fs::path& folder, std::string_view name, std::string& error) {
  std::vector<User> users;
  if (!read_users(folder, users, error)) return false;
  // erase_if answers how many entries it removed; zero means the name was not there.
  if (std::erase_if(users, [&](const User& x) { return x.name == name; }) == 0) {
    error = "no user \"" + std::string(name) + "\"";
    return false;
  }
  return write_private_file(folder / kUsersFile, users_text(users), error);
}

// Scans every user without stopping early; if a name appears twice, its last line is the one used.
bool check_password(const std::vector<User>& users, std::string_view user,
                    std::string_view password) {
  // An unknown user costs the same hash as a known one.
  static const User dummy{"", std::string(16, '\x5A'), std::string(32, '\0')};
  const User* found = &dummy;
  bool known = false;
  for (const User& u : users) {
    if (u.name == user) {
      found = &u;
      known = true;
    }
  }
  std::string hash;
  // A failed hash answers false for known and unknown users alike.
  if (!scrypt(password, found->salt, hash)) return false;
  // CRYPTO_memcmp takes the same time wherever the bytes differ, and known is checked only after
  // both the hash and the comparison are done.
  bool same = CRYPTO_memcmp(hash.data(), found->hash.data(), hash.size()) == 0;
  return known && same;
}

}  // namespace tarnuvo::server
