// Helpers for the storage engine's tests: a temporary folder, a small record with its FileDef,
// forked children, and byte-level damage to files.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/storage/isam.h"
#include "support/temp_folder.h"

namespace tarnuvo::storage::testing {

// A fresh folder under the system's temporary folder, deleted with its contents at the end.
class TempDir {
 public:
  TempDir() {
    if (path_.empty()) ADD_FAILURE() << "cannot make a temporary folder";
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  tarnuvo::test_support::TempFolder folder_{"isam-test"};
  std::string path_ = folder_.str();
};

#pragma pack(push, 1)
// The record most tests use: 32 bytes.
struct Item {
  int32_t id;                // 0
  Str<12> name;              // 4
  CStr<8> code;              // 16
  DecimalField<7, 2> price;  // 24
  DateField day;             // 28
  void clear();
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
};
#pragma pack(pop)
static_assert(sizeof(Item) == 32);

// Keys of item_def():
//   0 ITM:ID_Key     -id            unique, optional
//   1 ITM:Name_Key   +name          duplicates, case-insensitive, optional
//   2 ITM:Code_Key   +code          unique, case-insensitive, optional
//   3 ITM:Price_Key  -price, +name  duplicates
// and one memo, ITM:Note.
enum ItemKey { kIdKey = 0, kNameKey = 1, kCodeKey = 2, kPriceKey = 3 };
FileDef item_def(const std::string& prefix = "ITM");

Item make_item(int32_t id, const std::string& name, const std::string& code = "",
               int64_t price_cents = 0);

// Reads every record of `key` from the start with next(); the ids in order.
std::vector<int32_t> ids_in_order(File& f, Item& buffer, int key);

// Runs `body` in a forked child that ends with _exit(body()). Answers the child's wait status.
int run_child(const std::function<int()>& body);
// Forks a child running `body` and answers its pid without waiting.
pid_t start_child(const std::function<int()>& body);
int wait_child(pid_t pid);

// File bytes.
std::string read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::string& bytes);

// Runs one SQL script on a data file with plain SQLite (to damage or inspect it, or to make a
// database of another program).
void exec_raw(const std::string& path, const std::string& sql);

}  // namespace tarnuvo::storage::testing
