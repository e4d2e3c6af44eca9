/*
 * Builds the storage tests' helpers. item_def describes the packed 32-byte Item as a FileDef, and
 * make_item and ids_in_order fill and read that record through a File bound to its bytes. Fork
 * helpers run test bodies in child processes. Byte and plain SQLite access let tests damage or
 * inspect a data file outside the engine.
 */
#include "storage_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnuvo::storage::testing {

void Item::clear() {
  id = 0;
  name.clear();
  code.clear();
  price.clear();
  day.clear();
}

FileDef item_def(const std::string& prefix) {
  FileDef d;
  // Any prefix other than ITM gets a different label, so a second FileDef can be opened over the
  // same physical Items file.
  d.label = prefix == "ITM" ? "Items" : "ALIAS_Items";
  d.prefix = prefix;
  d.physical_name = "Items";
  d.record_size = sizeof(Item);
  auto p = [&](const char* name) { return prefix + ":" + name; };
  // Offsets follow the packed Item: ID 0+4 puts Name at 4, 4+12 puts Code at 16, 16+8 puts Price
  // at 24, and Price's 4 bytes put Day at 28, ending at 32.
  d.fields = {
      {p("ID"), FieldType::Int32, 0, 4},   {p("Name"), FieldType::Str, 4, 12},
      {p("Code"), FieldType::CStr, 16, 8}, {p("Price"), FieldType::Decimal, 24, 4, 7, 2},
      {p("Day"), FieldType::Date, 28, 4},
  };
  // A key component is a field index and an ascending flag, so ID_Key sorts field 0 descending and
  // ids_in_order over it yields the highest id first.
  KeyDef id{p("ID_Key"), {{0, false}}};
  id.primary = id.unique = id.optional = id.autonumber = true;
  KeyDef name{p("Name_Key"), {{1, true}}};
  name.nocase = name.optional = true;
  KeyDef code{p("Code_Key"), {{2, true}}};
  code.unique = code.nocase = code.optional = true;
  KeyDef price{p("Price_Key"), {{3, false}, {1, true}}};
  d.keys = {id, name, code, price};
  d.blobs = {{p("Note"), BlobKind::Memo, 0}};
  return d;
}

Item make_item(int32_t id, const std::string& name, const std::string& code, int64_t price_cents) {
  Item r;
  r.clear();
  r.id = id;
  r.name = name;
  r.code = code;
  r.price.set_scaled(price_cents);
  return r;
}

std::vector<int32_t> ids_in_order(File& f, Item& buffer, int key) {
  std::vector<int32_t> ids;
  EXPECT_EQ(f.set(key), kNoError);
  while (f.next() == kNoError) ids.push_back(buffer.id);
  return ids;
}

pid_t start_child(const std::function<int()>& body) {
  // Flushing stdio before fork keeps buffered output from being written twice, once by each
  // process.
  fflush(nullptr);
  pid_t pid = fork();
  // _exit skips atexit handlers and the stdio flush, and the body's result becomes the child's
  // exit status.
  if (pid == 0) _exit(body());
  return pid;
}

int wait_child(pid_t pid) {
  int status = 0;
  // Retries whenever waitpid fails, such as when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

int run_child(const std::function<int()>& body) { return wait_child(start_child(body)); }

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The empty braced iterator is end of stream, so the whole file is read; a file that cannot be
  // opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void exec_raw(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  // sqlite3_exec stops at the first failing statement and leaves its message in msg.
  EXPECT_EQ(rc, SQLITE_OK) << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

}  // namespace tarnuvo::storage::testing
