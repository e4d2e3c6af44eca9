// The relation manager: one per label and thread. It opens its file together with the related
// files and carries updates and deletes over to the child files, each inside one transaction.
//
// Relations are declared by the parent, with cascading update and delete: changing a parent's
// link value carries the new value into every child that held the old one, and deleting a parent
// deletes its children first, each child its own children before it. The transaction starts
// with a kTransactionWaitMs wait for other stations (message 24 and nothing written when it
// cannot start) and is rolled back whole on any failure.
//
// The old link values are those stored in the file (read through a second file structure of the
// same file, so the first keeps its position and its change detection), never the buffer's.
// After a cascade each child file's buffer and BLOBs are as they were, except that a record that
// was current there is read again as it is now stored (the cascade may have changed it).
//
// Inside a transaction the caller started on the connection, a cascade neither begins nor ends
// one: a failure is reported and the rollback is left to the caller.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/data/file_manager.h"

namespace tarnuvo::data {

class RelationManager {
 public:
  // LOGOUTTIMEOUT: how long a cascade waits for another station's transaction.
  static constexpr int kTransactionWaitMs = 2000;

  // One relation as seen from either end; field and key numbers index the FileDefs.
  struct Relation {
    const RelationDef* def = nullptr;
    RelationManager* parent = nullptr;
    RelationManager* child = nullptr;
    int child_key = -1;                      // -1: the child file is searched in physical order
    std::vector<std::pair<int, int>> links;  // parent field, child field
  };

  explicit RelationManager(FileManager& file);
  ~RelationManager();
  RelationManager(const RelationManager&) = delete;
  RelationManager& operator=(const RelationManager&) = delete;

  FileManager& file() { return file_; }

  // --- Set-up (ThreadFiles does this) ---------------------------------------------------------
  // Declares a relation of which this manager is the parent (and `child`'s link back). Answers
  // false, declaring nothing, when a link field or the child key is missing or the types differ.
  bool AddRelation(const RelationDef& def, RelationManager& child);
  // Makes this manager (of an alias) use the relations of the aliased file's manager.
  void SetAliasOf(RelationManager& aliased) {
    aliased_ = &aliased;
    file_.track_position_ = true;
  }
  const std::vector<Relation>& children() const;
  const std::vector<Relation>& parents() const;

  // --- Opening ---------------------------------------------------------------------------------
  // Opens the file, its children (and theirs, as far as a cascade reaches) and its parents; each
  // open is counted per thread. Fails, with everything it opened closed again, when one of them
  // cannot be opened.
  [[nodiscard]] Level Open();
  // Closes what the matching Open() opened.
  Level Close();

  // --- Cascades --------------------------------------------------------------------------------
  // Validates and rewrites the current record, then carries every changed link value into the
  // children. Failures are shown: the record's own as FileManager::Update shows them (message 7
  // and the record read again when another station changed it), a child's with that child's file
  // text. Benign when everything was committed.
  [[nodiscard]] Level Update();
  // Deletes the current record and every child of it. With `ask`, message 11 first: anything but
  // Yes answers Cancel and deletes nothing. A failure shows message 36, which offers to try again.
  [[nodiscard]] Level Delete(bool ask = true);
  // Deletes the record reserved by FileManager::PrimeRecord() with its children, without asking.
  Level CancelAutoInc();

 private:
  struct Failure {
    int code = 0;
    FileManager* where = nullptr;
    std::string text;
  };

  void collect(std::vector<FileManager*>& out, bool with_parents);
  int open_peek();
  int read_stored(std::vector<unsigned char>& image);
  // Shows a cascade's failure with the file text of the file where it happened.
  Level show(const Failure& f, int msg_for_other_errors);

  // Cascades below the record `parent_old` of this manager's file (its stored image).
  Failure update_children(const unsigned char* parent_old, const unsigned char* parent_new);
  Failure delete_children(const unsigned char* parent_old);
  static Failure update_child(const Relation& r, const unsigned char* parent_old,
                              const unsigned char* parent_new);
  static Failure delete_child(const Relation& r, const unsigned char* parent_old);
  // Reads the next child record of `r` holding the parent's old link values. `restart` begins a
  // search; a keyed search always starts over, since every record it found was changed or deleted.
  static int next_child(const Relation& r, const unsigned char* parent_old, bool restart);

  FileManager& file_;
  RelationManager* aliased_ = nullptr;
  std::vector<Relation> children_;
  std::vector<Relation> parents_;
  std::vector<std::vector<FileManager*>> opens_;
  // A second file structure over the same file, to read the stored record.
  std::vector<unsigned char> peek_buffer_;
  std::unique_ptr<storage::File> peek_;
};

}  // namespace tarnuvo::data
