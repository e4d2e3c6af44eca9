// What the data-file conversion needs of the engine beyond File: reading a data file of an earlier
// record layout while no one else may open it, and putting the converted file in its place.
//
// The source is held exclusively from open() until it is closed or swapped, so no write made
// during the copy can be lost: another open (shared, read-only or exclusive) of the file answers
// kAccessDenied all that time.
//
// swap_converted() never leaves the data without its file: the old file gets its kept name as a
// hard link (a copy where the folder cannot link), then the converted file is renamed over the
// physical name in one step, then the folder is synced. A crash at any point leaves the physical
// name holding either the whole old file or the whole converted one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/filedef.h"

namespace tarnuvo::storage {

class ConversionSource {
 public:
  // `def` must outlive the source. `path` empty: "<def.physical_name>.isam" in the current
  // folder.
  explicit ConversionSource(const FileDef& def, std::string path = {});
  ~ConversionSource();
  ConversionSource(const ConversionSource&) = delete;
  ConversionSource& operator=(const ConversionSource&) = delete;

  // Opens the file exclusively under `def`'s record layout (its keys are not looked at: records
  // are read in physical order). kFileNotFound / kPathNotFound, kAccessDenied when it is open
  // elsewhere, kLayoutMismatch, kDriverError when it is no data file of this engine. A journal a
  // crash left behind is rolled back first.
  int open();
  bool is_open() const;
  // The number of records as open() found it without reading them all: the highest record
  // number, which is the count unless records were deleted (then it is more). Reading to the end
  // gives the exact count.
  int64_t records() const;

  struct Row {
    std::string image;               // def.record_size bytes
    std::vector<std::string> blobs;  // one per def.blobs
  };
  // Appends up to n next records in physical order; kRecordNotAvailable when none is left.
  int read(int n, std::vector<Row>& out);
  // Gives up the file (and the hold on it).
  void close();

  const FileDef& def() const;
  const std::string& path() const;
  const std::string& last_error() const;

  struct Impl;

 private:
  friend int swap_converted(ConversionSource& source, const std::string& converted,
                            const std::string& kept, std::string& error);
  std::unique_ptr<Impl> impl_;
};

// Puts the converted data file at `converted` (closed everywhere) in the place of the open
// source, which afterwards lives on under `kept` (which must not exist). The source is closed
// either way. A failure leaves the old file under its physical name (a kept link made here is
// removed again) and the converted file where it was, for the caller to delete.
int swap_converted(ConversionSource& source, const std::string& converted, const std::string& kept,
                   std::string& error);

class Connection;

// For a data file being built under a temporary name, open on `connection` alone and outside a
// transaction: its commits write neither a journal file nor syncs (the journal stays in memory,
// so a rollback still works). Nothing takes such a file for a data file before swap_converted()
// has synced it whole; a crash leaves a file under the temporary name, which the next attempt
// removes. The settings end with the connection.
int build_unsynced(Connection& connection, std::string& error);

// Whether two paths name the same file on disk (one is a hard link of the other).
bool same_file(const std::string& a, const std::string& b);

// Test hook: called by swap_converted just before the rename, with the source's path. A crash
// test kills the process from here.
extern void (*g_before_swap_hook)(const std::string& path);

}  // namespace tarnuvo::storage
