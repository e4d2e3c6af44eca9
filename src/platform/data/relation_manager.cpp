/*
 * Carries updates and deletes from a record into its related child files. AddRelation stores each
 * relation on both the parent's and the child's manager. Open and Close open and close the
 * reachable set of files as a stack of groups. Update and Delete run the record's own write and
 * the child cascade in one transaction. The old link values come from the stored record, read
 * through the peek file, and are compared with the buffer. Cascades recurse through
 * update_children/delete_children, update_child/delete_child and next_child and return the first
 * Failure; the transaction is then rolled back and every reached child manager is put back through
 * Kept.
 */
#include "platform/data/relation_manager.h"

#include <algorithm>
#include <cstring>

#include "platform/data/data_changed.h"
#include "platform/data/record_text.h"

namespace tarnuvo::data {

using storage::FieldDef;

namespace {

// Integer fields of any width compare by value, so a 16-bit and a 32-bit field both holding 7
// match; any other pair compares by text form, which drops trailing blanks.
bool same_value(const FieldDef& a, const unsigned char* ra, const FieldDef& b,
                const unsigned char* rb) {
  if (is_integer_field(a) && is_integer_field(b))
    return field_integer(a, ra) == field_integer(b, rb);
  return field_text(a, ra) == field_text(b, rb);
}

void copy_value(const FieldDef& from, const unsigned char* rf, const FieldDef& to,
                unsigned char* rt) {
  // Integer to integer goes through int64 so widths may differ; every other pair is copied as
  // text, which AddRelation allows only between fields of the same type.
  if (is_integer_field(from) && is_integer_field(to)) {
    set_field_integer(to, rt, field_integer(from, rf));
  } else {
    set_field_text(to, rt, field_text(from, rf));
  }
}

// A manager's buffer, BLOBs and current record before a cascade, put back after the transaction
// ended: the record that was current is read again as it is stored now (a cascade may have
// changed or deleted it); without one, the buffer is restored as it was.
class Kept {
 public:
  // The snapshot is taken at construction, before the cascade touches the file; the position is
  // remembered only when the file is open and has a current record.
  explicit Kept(FileManager& m) : m_(&m), snap_(std::make_unique<FileManager::Snapshot>(m)) {
    if (m.opened() && m.file().has_current()) {
      had_current_ = true;
      pos_ = m.file().position();
    }
  }
  void put_back() {
    // When the remembered record can still be read, dismissing the snapshot keeps that freshly
    // read record in place of the saved state; resetting the pointer ends the snapshot in either
    // case.
    if (had_current_ && m_->file().reget(pos_) == 0) snap_->dismiss();
    snap_.reset();
  }

 private:
  FileManager* m_;
  std::unique_ptr<FileManager::Snapshot> snap_;
  bool had_current_ = false;
  storage::Position pos_;
};

}  // namespace

RelationManager::RelationManager(FileManager& file) : file_(file) {}

RelationManager::~RelationManager() {
  if (peek_ && peek_->is_open()) peek_->close();
}

const std::vector<RelationManager::Relation>& RelationManager::children() const {
  return aliased_ ? aliased_->children_ : children_;
}

const std::vector<RelationManager::Relation>& RelationManager::parents() const {
  return aliased_ ? aliased_->parents_ : parents_;
}

bool RelationManager::AddRelation(const RelationDef& def, RelationManager& child) {
  const storage::FileDef& pd = file_.def();
  const storage::FileDef& cd = child.file_.def();
  Relation r;
  r.def = &def;
  r.parent = this;
  r.child = &child;
  for (const auto& [pf, cf] : def.links) {
    // Each link names a parent field and a child field; one unknown name rejects the whole
    // relation before anything is stored on either manager.
    int a = find_field(pd, pf), b = find_field(cd, cf);
    if (a < 0 || b < 0) return false;
    const FieldDef &fa = pd.fields[a], &fb = cd.fields[b];
    // Two integer fields may differ in width; any other pair must have exactly the same type.
    if (!(is_integer_field(fa) && is_integer_field(fb)) && fa.type != fb.type) return false;
    r.links.emplace_back(a, b);
  }
  if (r.links.empty()) return false;
  // The child key serves when its components are exactly the link fields; otherwise the child
  // file is searched in physical order.
  r.child_key = child.file_.key_index(def.child_key);
  if (r.child_key >= 0) {
    const auto& comps = cd.keys[r.child_key].components;
    // Example: with the single link CustID, a key on (CustID, Date) has 2 components against 1
    // link and is dropped, while a key on CustID alone fits. A key name that is not found also
    // leaves -1.
    bool fits = comps.size() == r.links.size();
    for (const auto& c : comps)
      fits = fits && std::any_of(r.links.begin(), r.links.end(),
                                 [&](const auto& l) { return l.second == c.field; });
    if (!fits) r.child_key = -1;
  }
  // The same Relation is stored at both ends, so the child's parents() sees it too.
  children_.push_back(r);
  child.parents_.push_back(r);
  file_.track_position_ = true;
  return true;
}

// --- Opening -------------------------------------------------------------------------------

void RelationManager::collect(std::vector<FileManager*>& out, bool with_parents) {
  // A file already collected is skipped, which also stops the recursion when a file is reached
  // twice.
  if (std::find(out.begin(), out.end(), &file_) != out.end()) return;
  out.push_back(&file_);
  // Children are followed recursively, but parents only for the starting file, and a parent is
  // added without its own children.
  for (const Relation& r : children()) r.child->collect(out, false);
  if (with_parents)
    for (const Relation& r : parents())
      if (std::find(out.begin(), out.end(), &r.parent->file_) == out.end())
        out.push_back(&r.parent->file_);
}

Level RelationManager::Open() {
  std::vector<FileManager*> files;
  collect(files, true);
  std::vector<FileManager*> opened;
  for (FileManager* f : files) {
    // At the first file that does not open, the ones opened so far are closed in reverse order and
    // that file's level is returned.
    Level level = f->Open();
    if (level != Level::Benign) {
      for (auto it = opened.rbegin(); it != opened.rend(); ++it) (*it)->Close();
      return level;
    }
    opened.push_back(f);
  }
  // Each successful Open pushes exactly the list it opened, so nested Open/Close pairs each close
  // their own files.
  opens_.push_back(std::move(opened));
  return Level::Benign;
}

Level RelationManager::Close() {
  // A Close without a matching Open answers Notify and closes nothing.
  if (opens_.empty()) return Level::Notify;
  std::vector<FileManager*> opened = std::move(opens_.back());
  opens_.pop_back();
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) (*it)->Close();
  // The peek file stays open across nested opens and is closed only by the outermost Close.
  if (opens_.empty() && peek_ && peek_->is_open()) peek_->close();
  return Level::Benign;
}

int RelationManager::open_peek() {
  // Created once, over the same definition, connection and path but with its own buffer, so a read
  // through it does not overwrite the main file's buffer.
  if (!peek_) {
    peek_buffer_.assign(file_.def().record_size, 0);
    peek_ = std::make_unique<storage::File>(file_.def(), peek_buffer_.data(), file_.connection(),
                                            file_.path());
  }
  // Answers 0 when the file is already open, otherwise the code of the read-only open.
  return peek_->is_open() ? 0 : peek_->open(storage::OpenMode::ReadOnly);
}

int RelationManager::read_stored(std::vector<unsigned char>& image) {
  storage::File& f = file_.file();
  // Needs open_peek() first; without a current record there is no stored image to read.
  if (!f.has_current()) return storage::kRecordNotAvailable;
  int rc = peek_->reget(f.position());
  if (rc == 0) image.assign(peek_buffer_.begin(), peek_buffer_.end());
  return rc;
}

Level RelationManager::show(const Failure& f, int msg_for_other_errors) {
  FileManager& where = f.where ? *f.where : file_;
  where.fail(f.code, f.text);
  return where.report_write_error(msg_for_other_errors);
}

// --- Cascades ------------------------------------------------------------------------------

int RelationManager::next_child(const Relation& r, const unsigned char* parent_old, bool restart) {
  FileManager& c = r.child->file_;
  storage::File& f = c.file();
  const auto& pd = r.parent->file_.def().fields;
  const auto& cd = c.def().fields;
  auto matches = [&] {
    for (const auto& [p, k] : r.links)
      if (!same_value(pd[p], parent_old, cd[k], c.buffer())) return false;
    return true;
  };
  int rc;
  // Keyed search: the old link values are written into the child's buffer as the key value, the
  // file is positioned on the key, and the next record is read; if it no longer matches, the
  // search ends with kRecordNotAvailable.
  if (r.child_key >= 0) {
    for (const auto& [p, k] : r.links) copy_value(pd[p], parent_old, cd[k], c.buffer());
    rc = f.set_at(r.child_key);
    if (rc == 0) rc = f.next();
    if (rc == 0 && !matches()) rc = storage::kRecordNotAvailable;
    return rc;
  }
  // Unkeyed search: a new search repositions with set(-1), and later calls continue from the last
  // record read, reading on until one matches.
  if (restart && (rc = f.set(-1)) != 0) return rc;
  while ((rc = f.next()) == 0)
    if (matches()) return 0;
  return rc;
}

RelationManager::Failure RelationManager::update_child(const Relation& r,
                                                       const unsigned char* parent_old,
                                                       const unsigned char* parent_new) {
  FileManager& c = r.child->file_;
  const auto& pd = r.parent->file_.def().fields;
  const auto& cd = c.def().fields;
  // Only the first call restarts: the keyed search seeks again anyway, and the unkeyed one moves
  // on past the record just rewritten.
  for (bool restart = true;; restart = false) {
    int rc = next_child(r, parent_old, restart);
    // kRecordNotAvailable means no matching child is left and counts as success; any other code is
    // reported against the child file.
    if (rc == storage::kRecordNotAvailable) return {};
    if (rc != 0) return {rc, &c, c.file().last_error()};
    // The child's image before the rewrite is the old side for its own children, and the buffer
    // after the link copy is the new side.
    std::vector<unsigned char> child_old(c.buffer(), c.buffer() + c.def().record_size);
    for (const auto& [p, k] : r.links) copy_value(pd[p], parent_new, cd[k], c.buffer());
    rc = c.file().put();
    if (rc != 0) return {rc, &c, c.file().last_error()};
    if (Failure f = r.child->update_children(child_old.data(), c.buffer()); f.code) return f;
  }
}

RelationManager::Failure RelationManager::delete_child(const Relation& r,
                                                       const unsigned char* parent_old) {
  FileManager& c = r.child->file_;
  for (bool restart = true;; restart = false) {
    int rc = next_child(r, parent_old, restart);
    if (rc == storage::kRecordNotAvailable) return {};
    if (rc != 0) return {rc, &c, c.file().last_error()};
    // Grandchildren are deleted first and matched against a copy of this child's values, not the
    // live buffer that later reads can overwrite.
    if (!r.child->children().empty()) {
      std::vector<unsigned char> image(c.buffer(), c.buffer() + c.def().record_size);
      if (Failure f = r.child->delete_children(image.data()); f.code) return f;
    }
    // The child is erased only after its grandchildren, so its values are still there while they
    // are searched.
    rc = c.file().erase();
    if (rc != 0) return {rc, &c, c.file().last_error()};
  }
}

RelationManager::Failure RelationManager::update_children(const unsigned char* parent_old,
                                                          const unsigned char* parent_new) {
  const auto& pd = file_.def().fields;
  for (const Relation& r : children()) {
    bool changed = false;
    // Raw bytes decide: a relation is cascaded only when one of its parent link fields differs
    // between the stored image and the new one. Example: ID 7 changed to 9 cascades, while a
    // change to a non-link field alone skips the relation.
    for (const auto& [p, k] : r.links)
      changed = changed ||
                std::memcmp(parent_old + pd[p].offset, parent_new + pd[p].offset, pd[p].size) != 0;
    if (!changed) continue;
    if (Failure f = update_child(r, parent_old, parent_new); f.code) return f;
  }
  return {};
}

RelationManager::Failure RelationManager::delete_children(const unsigned char* parent_old) {
  // Relations are handled in the order they were declared, stopping at the first failure.
  for (const Relation& r : children())
    if (Failure f = delete_child(r, parent_old); f.code) return f;
  return {};
}

Level RelationManager::Update() {
  FileManager& fm = file_;
  // The guard below closes the files again on every return after a successful Open.
  if (Level level = Open(); level != Level::Benign) return level;
  struct CloseAtEnd {
    RelationManager& r;
    ~CloseAtEnd() { r.Close(); }
  } close_at_end{*this};

  if (int rc = fm.writable()) {
    fm.fail(rc);
    return fm.report_write_error(Msg_PutFailed);
  }
  // A validation failure answers Notify and writes nothing.
  if (fm.validate_all(true) != Level::Benign) return Level::Notify;
  if (fm.number_is_zero()) {
    fm.fail(kNumberZero);
    return fm.report_write_error(Msg_PutFailed);
  }
  const bool cascade = !children().empty();
  if (cascade) {
    if (int rc = open_peek()) {
      fm.fail(rc, peek_->last_error());
      return fm.report(Msg_OpenFailed);
    }
  }
  storage::Connection& conn = fm.connection();
  // A transaction the caller already began is joined: it is not begun, committed or rolled back
  // here.
  const bool own = !conn.in_transaction();
  if (own) {
    if (int rc = conn.begin(kTransactionWaitMs)) {
      fm.fail(rc, conn.last_error());
      return fm.report(Msg_TransactionCancelled);
    }
  }
  std::vector<FileManager*> reach;
  // Every manager a cascade can reach is snapshotted before anything is written.
  for (const Relation& r : children()) r.child->collect(reach, false);
  std::vector<Kept> kept;
  kept.reserve(reach.size());
  for (FileManager* m : reach) kept.emplace_back(*m);

  Failure f;
  std::vector<unsigned char> old;
  // The stored image must be read before put(), because afterwards the stored record holds the new
  // values; each step runs only when the previous one answered 0.
  if (cascade) f = {read_stored(old), &fm, peek_->last_error()};
  if (f.code == 0) f = {fm.file().put(), &fm, fm.file().last_error()};
  if (f.code == 0 && cascade) f = update_children(old.data(), fm.buffer());
  if (f.code == 0 && own) f = {conn.commit(), &fm, conn.last_error()};
  if (f.code != 0 && own) conn.rollback();
  // The managers are put back only after the commit or rollback, so a re-read sees what is finally
  // stored.
  for (Kept& k : kept) k.put_back();

  if (f.code == 0) {
    // A record reserved by PrimeRecord and now saved is no longer primed, so CancelAutoInc will
    // not delete it.
    if (fm.primed_ && fm.file().position().row == fm.primed_at_.row) fm.primed_ = false;
    fm.succeed();
    DataChangedFlag = 1;
    return Level::Benign;
  }
  Level level = show(f, Msg_PutFailed);
  if (f.where == &fm && f.code == storage::kRecordChanged)
    fm.file().reget(fm.file().position());  // show what is stored
  return level;
}

Level RelationManager::Delete(bool ask) {
  FileManager& fm = file_;
  // The question comes before anything is opened, so a Cancel opens nothing.
  if (ask && fm.ask(Msg_ConfirmDelete) != Button_Yes) return Level::Cancel;
  if (Level level = Open(); level != Level::Benign) return level;
  struct CloseAtEnd {
    RelationManager& r;
    ~CloseAtEnd() { r.Close(); }
  } close_at_end{*this};

  const bool cascade = !children().empty();
  if (cascade) {
    if (int rc = open_peek()) {
      fm.fail(rc, peek_->last_error());
      return fm.report(Msg_OpenFailed);
    }
  }
  storage::Connection& conn = fm.connection();
  // Each pass is one attempt; answering Yes to the failure message starts over with a fresh
  // transaction and fresh snapshots.
  for (;;) {
    const bool own = !conn.in_transaction();
    if (own) {
      if (int rc = conn.begin(kTransactionWaitMs)) {
        fm.fail(rc, conn.last_error());
        return fm.report(Msg_TransactionCancelled);
      }
    }
    std::vector<FileManager*> reach;
    for (const Relation& r : children()) r.child->collect(reach, false);
    std::vector<Kept> kept;
    kept.reserve(reach.size());
    for (FileManager* m : reach) kept.emplace_back(*m);

    Failure f;
    // writable() is checked again on each attempt, so a retry sees the current state.
    if (int rc = fm.writable()) f = {rc, &fm, {}};
    std::vector<unsigned char> old;
    if (f.code == 0 && cascade) f = {read_stored(old), &fm, peek_->last_error()};
    if (f.code == 0 && cascade) f = delete_children(old.data());
    // Taken before erase(), which may leave no current record to compare with.
    const bool was_primed =
        fm.primed_ && fm.file().has_current() && fm.file().position().row == fm.primed_at_.row;
    if (f.code == 0) f = {fm.file().erase(), &fm, fm.file().last_error()};
    if (f.code == 0 && own) f = {conn.commit(), &fm, conn.last_error()};
    if (f.code != 0 && own) conn.rollback();
    for (Kept& k : kept) k.put_back();

    if (f.code == 0) {
      if (was_primed) fm.primed_ = false;
      fm.succeed();
      DataChangedFlag = 1;
      return Level::Benign;
    }
    FileManager& where = f.where ? *f.where : fm;
    where.fail(f.code, f.text);
    // Any answer but Yes ends the retries with Notify.
    if (where.ask(Msg_DeleteFailed) != Button_Yes) return Level::Notify;
  }
}

Level RelationManager::CancelAutoInc() {
  FileManager& fm = file_;
  // With no reserved record there is nothing to cancel.
  if (!fm.primed_) return Level::Benign;
  int rc = fm.writable();
  // Reading the reserved position makes it the current record, which Delete(false) then erases.
  if (rc == 0) rc = fm.file().reget(fm.primed_at_);
  // A reserved record that is already gone counts as cancelled.
  if (rc == storage::kRecordNotFound || rc == storage::kRecordNotAvailable) {
    fm.primed_ = false;  // already gone
    return Level::Benign;
  }
  if (rc != 0) {
    fm.fail(rc);
    return fm.report(Msg_DeleteFailed);
  }
  Level level = Delete(false);
  // primed_ stays set when Delete fails, so a later call can try again.
  if (level == Level::Benign) fm.primed_ = false;
  return level;
}

}  // namespace tarnuvo::data
