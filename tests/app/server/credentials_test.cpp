// The server's key, certificate and users file: private files written whole, a key others may
// read refused, passwords kept only as scrypt hashes and checked alike for unknown users.
#include "app/server/credentials.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace tarnuvo::server {
namespace {
namespace fs = std::filesystem;

// Masks the mode with 0777, so the file type and the set-id bits drop out and the result compares
// directly against 0600.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Reads the whole file through its stream buffer, so the users file can be searched for text that
// must not appear.
std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first call creates the key and reports it through `created`; the second call must only load
// it and yield the same fingerprint.
TEST(thinclientCredentials, FirstStartWritesAPrivateKeyAndTheSameFingerprintAfter) {
  test_support::TempFolder t("tarnuvo-cred");
  Identity first, again;
  std::string error;
  bool created = false;
  ASSERT_TRUE(load_or_create_identity(t.path(), first, error, &created)) << error;
  EXPECT_TRUE(created);
  EXPECT_EQ(mode_of(t.path() / kKeyFile), 0600u);
  EXPECT_NE(first.key_pem.find("PRIVATE KEY"), std::string::npos);
  // 32 bytes give 64 hex digits plus 31 separators: 64 + 31 = 95 characters.
  EXPECT_EQ(first.fingerprint.size(), 32u * 3 - 1);  // "ab:" x 32
  ASSERT_TRUE(load_or_create_identity(t.path(), again, error, &created)) << error;
  EXPECT_FALSE(created);
  EXPECT_EQ(again.fingerprint, first.fingerprint);
  // Leading spaces must not make two fingerprints differ.
  EXPECT_TRUE(same_fingerprint(first.fingerprint, "  " + first.fingerprint));
  std::string upper;
  for (char c : first.fingerprint)
    if (c != ':') upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The upper-case form with every colon removed must still match, so the comparison ignores case
  // and separators.
  EXPECT_TRUE(same_fingerprint(first.fingerprint, upper));
  EXPECT_FALSE(same_fingerprint(first.fingerprint, ""));
  // No partial file with the ".part" suffix may stay beside the key after it is written.
  EXPECT_FALSE(fs::exists(t.path() / (std::string(kKeyFile) + ".part")));
}

TEST(thinclientCredentials, AKeyOthersMayReadIsRefused) {
  test_support::TempFolder t("tarnuvo-cred");
  Identity id;
  std::string error;
  ASSERT_TRUE(load_or_create_identity(t.path(), id, error)) << error;
  // Adding others_read to a 0600 key gives 0604, and the next load must fail with the quoted
  // reason.
  fs::permissions(t.path() / kKeyFile, fs::perms::others_read, fs::perm_options::add);
  EXPECT_FALSE(load_or_create_identity(t.path(), id, error));
  EXPECT_NE(error.find("may be read by others"), std::string::npos) << error;
}

TEST(thinclientCredentials, UsersAreKeptAsPrivateHashesAndCheckedAlike) {
  test_support::TempFolder t("tarnuvo-cred");
  std::string error;
  ASSERT_TRUE(add_user(t.path(), "anna", "secret one", error)) << error;
  ASSERT_TRUE(add_user(t.path(), "bert", "secret two", error)) << error;
  EXPECT_EQ(mode_of(t.path() / kUsersFile), 0600u);
  const std::string text = read_all(t.path() / kUsersFile);
  EXPECT_EQ(text.find("secret"), std::string::npos) << "no password in the clear";
  // Each record holds the name, then "scrypt" and three numbers, then more fields; only the prefix
  // is checked here.
  EXPECT_NE(text.find("anna:scrypt:32768:8:1:"), std::string::npos) << text;

  std::vector<User> users;
  ASSERT_TRUE(read_users(t.path(), users, error)) << error;
  ASSERT_EQ(users.size(), 2u);
  // The table includes an unknown user and empty fields, and each must be rejected the same way as
  // a wrong password.
  struct Case {
    const char* user;
    const char* password;
    bool accepted;
  };
  for (const Case& c : {Case{"anna", "secret one", true}, Case{"anna", "secret two", false},
                        Case{"bert", "secret two", true}, Case{"carl", "secret one", false},
                        Case{"", "", false}, Case{"anna", "", false}}) {
    EXPECT_EQ(check_password(users, c.user, c.password), c.accepted) << c.user << "/" << c.password;
  }
  // A new password replaces the old; a removed user is gone; removing nobody fails.
  ASSERT_TRUE(add_user(t.path(), "anna", "third", error)) << error;
  ASSERT_TRUE(remove_user(t.path(), "bert", error)) << error;
  // Removing a user a second time finds nothing and returns false.
  EXPECT_FALSE(remove_user(t.path(), "bert", error));
  // The vector is a snapshot of the file, so it is read again after the changes.
  ASSERT_TRUE(read_users(t.path(), users, error)) << error;
  ASSERT_EQ(users.size(), 1u);
  EXPECT_TRUE(check_password(users, "anna", "third"));
  EXPECT_FALSE(check_password(users, "anna", "secret one"));
}

TEST(thinclientCredentials, BadNamesAndBadUserFilesAreRefused) {
  test_support::TempFolder t("tarnuvo-cred");
  std::string error;
  // Each of these names must be refused.
  for (const char* name : {"", "a b", "x:y", "../etc", "\xC3\xA4"})
    EXPECT_FALSE(add_user(t.path(), name, "pw", error)) << name;
  // A name of 65 characters is refused too.
  EXPECT_FALSE(add_user(t.path(), std::string(65, 'a'), "pw", error));
  // The private-file helper writes this record with owner-only access, so only its content can
  // make read_users fail.
  ASSERT_TRUE(write_private_file(t.path() / kUsersFile, "anna:scrypt:1024:8:1:00:00\n", error));
  std::vector<User> users;
  EXPECT_FALSE(read_users(t.path(), users, error));
  // Group read alone gets the same "may be read by others" refusal as read by everyone.
  fs::permissions(t.path() / kUsersFile, fs::perms::group_read, fs::perm_options::add);
  EXPECT_FALSE(read_users(t.path(), users, error));
  EXPECT_NE(error.find("may be read by others"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarnuvo::server
