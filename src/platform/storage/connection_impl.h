// The inside of a Connection: one SQLite handle, the data files attached to it, and the cache of
// prepared statements. Internal to the storage engine.
//
// The first data file opened is the connection's main database and every later one is ATTACHed,
// so a transaction spans them and a commit over several files goes through SQLite's super-journal
// (which lies beside the main database and is only used when that is a real file). An alias opened
// through the same Connection shares its file's attachment. When the main file's last user closes
// it while other files stay open, the connection is reopened on one of those (never while a
// transaction runs), so the main database is always a data file that is in use.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/isam.h"
#include "platform/storage/sqlite_util.h"

namespace tarnuvo::storage {

// One data file attached to a connection.
struct Attachment {
  std::string path;    // absolute path of the data file
  std::string schema;  // "main" or "f1".."f10"
  int users = 0;       // Files open on it
};

// A File's side of a transaction: told when one starts and ends, so it can restore what it
// remembers of its current record after a rollback, and when its Connection goes away.
class TransactionParticipant {
 public:
  virtual void on_begin() = 0;
  virtual void on_end(bool committed) = 0;
  virtual void on_connection_gone() = 0;

 protected:
  ~TransactionParticipant() = default;
};

struct Connection::Impl {
  static constexpr int kBusyTimeoutMs = 5000;  // for every statement outside begin()

  sql::Db db;
  std::vector<std::unique_ptr<Attachment>> attachments;   // attachments[0] is "main"
  std::unordered_map<std::string, sql::Stmt> statements;  // by SQL text
  std::vector<TransactionParticipant*> participants;
  bool in_transaction = false;
  int reading = 0;         // open read spans (File::begin_reading), nested
  bool read_span = false;  // a read transaction of those spans is open
  uint64_t transaction_number = 0;
  std::string last_error;

  ~Impl();

  // Opens (or shares) the attachment of the data file at absolute `path`. Answers an error code
  // with `error` set.
  int acquire(const std::string& path, Attachment*& out, std::string& error);
  void release(Attachment* a);

  // A cached prepared statement; null with `error` (and `rc`) set when it cannot be prepared.
  sqlite3_stmt* statement(const std::string& sql, std::string& error, int* rc = nullptr);

  // A series of reads as one read transaction: one shared lock, the cache checked once.
  void begin_reading();
  void end_reading();
  // Ends the read transaction of the open spans early (before a write transaction, an attach or
  // a detach); the rest of the spans read statement by statement.
  void end_read_span();

  void add_participant(TransactionParticipant* p) { participants.push_back(p); }
  void remove_participant(TransactionParticipant* p);

 private:
  int attach(Attachment& a, std::string& error);
  void detach_unused();
  void end_transaction(bool committed);
  friend class Connection;
};

}  // namespace tarnuvo::storage
