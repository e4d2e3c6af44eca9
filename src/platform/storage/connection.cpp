#include <algorithm>

#include "platform/storage/connection_impl.h"
#include "platform/storage/read_ahead.h"

namespace tarnuvo::storage {

std::atomic<int> g_next_begin_fails_with{SQLITE_OK};
std::atomic<int> g_next_commit_fails_with{SQLITE_OK};

namespace {

// The result a test hook asks for, with the driver's text for it; SQLITE_OK when none.
int simulated_failure(std::atomic<int>& hook, std::string& error) {
  const int rc = hook.exchange(SQLITE_OK);
  if (rc != SQLITE_OK) error = sqlite3_errstr(rc);
  return rc;
}

}  // namespace

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

Connection::Impl::~Impl() {
  // Files that outlive their connection become closed files.
  for (TransactionParticipant* p : participants) p->on_connection_gone();
  participants.clear();
  statements.clear();
  db.reset();  // rolls back a transaction left open
}

int Connection::Impl::attach(Attachment& a, std::string& error) {
  int rc;
  if (!db) {
    rc = sql::open(a.path, false, db, read_ahead::vfs_name());
    if (rc != SQLITE_OK) {
      error = db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc);
      db.reset();
      return (rc & 0xFF) == SQLITE_CANTOPEN ? kFileNotFound : sql::error_code(rc);
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    a.schema = "main";
  } else {
    end_read_span();  // no attaching within a transaction
    std::string uri = sql::uri(a.path, true);
    if (const char* vfs = read_ahead::vfs_name()) uri += std::string("&vfs=") + vfs;
    rc = sql::exec(db.get(), "ATTACH " + sql::quote(uri) + " AS " + a.schema, error);
    if (rc != SQLITE_OK)
      return (rc & 0xFF) == SQLITE_CANTOPEN ? kFileNotFound : sql::error_code(rc);
  }
  // Reading the journal mode also reads the file's header: a file that is no database fails here.
  // The page cache stays at SQLite's default (2,000 KiB a file), which pages read recycle once it
  // is full. A cache sized to the machine grows by a fresh block of memory for each page it has
  // not held yet, and the first touch of fresh memory costs more than reading the page again from
  // the system's file cache: paging down a large list took 2.5 times as long.
  // A file another program switched to write-ahead logging is switched back only when no other
  // connection has it open (that needs the file to itself: tried without waiting); otherwise it is
  // used as it is, which SQLite handles as safely.
  sqlite3_busy_timeout(db.get(), 0);
  rc = sql::exec(db.get(), "PRAGMA " + a.schema + ".journal_mode=DELETE", error);
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED) {
    std::string why;
    auto mode = sql::prepare(db.get(), "PRAGMA " + a.schema + ".journal_mode", why);
    const bool wal =
        mode && sqlite3_step(mode.get()) == SQLITE_ROW && sqlite3_column_text(mode.get(), 0) &&
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0))) == "wal";
    mode.reset();
    // (Not in that mode: only busy with another's commit, waited for as any statement is.)
    rc =
        wal ? SQLITE_OK : sql::exec(db.get(), "PRAGMA " + a.schema + ".journal_mode=DELETE", error);
  }
  if (rc == SQLITE_OK) rc = sql::exec(db.get(), "PRAGMA " + a.schema + ".synchronous=FULL", error);
  if (rc != SQLITE_OK) {
    std::string ignored;
    if (a.schema == "main")
      db.reset();
    else
      sql::exec(db.get(), "DETACH " + a.schema, ignored);
    return sql::error_code(rc);
  }
  return kNoError;
}

int Connection::Impl::acquire(const std::string& path, Attachment*& out, std::string& error) {
  for (auto& a : attachments) {
    if (a->path == path) {
      ++a->users;
      out = a.get();
      return kNoError;
    }
  }
  if (!db && !attachments.empty()) {
    error = "the connection was lost: " + last_error;
    return kDriverError;
  }
  auto a = std::make_unique<Attachment>();
  a->path = path;
  if (db) {
    int limit = sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, -1);
    if (static_cast<int>(attachments.size()) > limit) {
      error = "at most " + std::to_string(limit + 1) + " data files can share one connection";
      return kDriverError;
    }
    for (int i = 1;; ++i) {
      std::string name = "f";
      name += std::to_string(i);
      if (std::none_of(attachments.begin(), attachments.end(),
                       [&](const auto& x) { return x->schema == name; })) {
        a->schema = name;
        break;
      }
    }
  }
  int code = attach(*a, error);
  if (code != kNoError) return code;
  a->users = 1;
  out = a.get();
  attachments.push_back(std::move(a));
  return kNoError;
}

void Connection::Impl::release(Attachment* a) {
  if (!a || a->users <= 0) return;
  if (--a->users == 0 && !in_transaction) detach_unused();
}

void Connection::Impl::detach_unused() {
  bool any = std::any_of(attachments.begin(), attachments.end(),
                         [](const auto& a) { return a->users == 0; });
  if (!any) return;
  end_read_span();  // no detaching within a transaction
  statements.clear();
  std::string error;
  for (size_t i = attachments.size(); i-- > 1;) {
    if (attachments[i]->users > 0) continue;
    if (db) sql::exec(db.get(), "DETACH " + attachments[i]->schema, error);
    attachments.erase(attachments.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (attachments.empty() || attachments[0]->users > 0) return;
  // The main file is no longer used: reopen the connection on a file that is.
  db.reset();
  attachments.erase(attachments.begin());
  for (size_t i = 0; i < attachments.size(); ++i) {
    int code = attach(*attachments[i], error);
    if (code != kNoError) {
      last_error = error;
      statements.clear();
      db.reset();
      return;
    }
  }
}

sqlite3_stmt* Connection::Impl::statement(const std::string& sql, std::string& error, int* rc) {
  auto it = statements.find(sql);
  if (it != statements.end()) return it->second.get();
  if (!db) {
    error = "the connection to the data file was lost";
    if (rc) *rc = SQLITE_MISUSE;
    return nullptr;
  }
  sql::Stmt s = sql::prepare(db.get(), sql, error, rc);
  if (!s) return nullptr;
  sqlite3_stmt* raw = s.get();
  statements.emplace(sql, std::move(s));
  return raw;
}

void Connection::Impl::remove_participant(TransactionParticipant* p) {
  participants.erase(std::remove(participants.begin(), participants.end(), p), participants.end());
}

void Connection::Impl::begin_reading() {
  if (reading++ > 0 || in_transaction || !db || !sqlite3_get_autocommit(db.get())) return;
  std::string ignored;
  read_span = sql::exec(db.get(), "BEGIN DEFERRED", ignored) == SQLITE_OK;
}

void Connection::Impl::end_reading() {
  if (reading > 0 && --reading == 0) end_read_span();
}

void Connection::Impl::end_read_span() {
  if (!read_span) return;
  read_span = false;
  std::string ignored;
  if (db && !sqlite3_get_autocommit(db.get())) sql::exec(db.get(), "COMMIT", ignored);
}

void Connection::Impl::end_transaction(bool committed) {
  in_transaction = false;
  for (TransactionParticipant* p : participants) p->on_end(committed);
  detach_unused();
}

int Connection::begin(int timeout_ms) {
  Impl& c = *impl_;
  if (!c.db || c.attachments.empty()) {
    c.last_error = "no data file is open on this connection";
    return kFileNotOpen;
  }
  if (c.in_transaction) {
    c.last_error = "a transaction is already running on this connection";
    return kDriverError;
  }
  int rc = simulated_failure(g_next_begin_fails_with, c.last_error);
  if (rc != SQLITE_OK) return sql::error_code(rc);
  c.end_read_span();
  sqlite3_busy_timeout(c.db.get(), std::max(timeout_ms, 0));
  rc = sql::exec(c.db.get(), "BEGIN IMMEDIATE", c.last_error);
  sqlite3_busy_timeout(c.db.get(), Impl::kBusyTimeoutMs);
  if (rc != SQLITE_OK) return sql::error_code(rc);
  c.in_transaction = true;
  ++c.transaction_number;
  for (TransactionParticipant* p : c.participants) p->on_begin();
  return kNoError;
}

int Connection::commit() {
  Impl& c = *impl_;
  if (!c.in_transaction) {
    c.last_error = "no transaction is running on this connection";
    return kDriverError;
  }
  if (!c.db || sqlite3_get_autocommit(c.db.get())) {
    c.last_error = "the driver rolled the transaction back after an error";
    c.end_transaction(false);
    return kDriverError;
  }
  int rc = simulated_failure(g_next_commit_fails_with, c.last_error);
  if (rc == SQLITE_OK) rc = sql::exec(c.db.get(), "COMMIT", c.last_error);
  if (rc != SQLITE_OK) {
    std::string ignored;
    if (!sqlite3_get_autocommit(c.db.get())) sql::exec(c.db.get(), "ROLLBACK", ignored);
    c.end_transaction(false);
    return sql::error_code(rc);
  }
  c.end_transaction(true);
  return kNoError;
}

void Connection::rollback() {
  Impl& c = *impl_;
  if (!c.in_transaction) return;
  std::string ignored;
  if (c.db && !sqlite3_get_autocommit(c.db.get())) sql::exec(c.db.get(), "ROLLBACK", ignored);
  c.end_transaction(false);
}

bool Connection::in_transaction() const { return impl_->in_transaction; }
uint64_t Connection::transaction_number() const { return impl_->transaction_number; }
int64_t Connection::changes() const {
  return impl_->db ? sqlite3_total_changes64(impl_->db.get()) : -1;
}
const std::string& Connection::last_error() const { return impl_->last_error; }

}  // namespace tarnuvo::storage
