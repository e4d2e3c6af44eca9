// One thread's file and relation managers for every label of the dictionary.
//
// Built from the dictionary's tables on the thread that will use it (each file manager takes that
// thread's record buffer of its label): a FileManager and a RelationManager per label, the
// relations declared between them, every alias tied to the file it aliases, and one
// storage::Connection per relation group (labels joined by relations, aliases and their files),
// so that a cascade's transaction spans its files. Building opens no file.
//
// The object and everything in it belong to the building thread; destroying it closes every file
// still open.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/definitions.h"
#include "platform/data/error_manager.h"
#include "platform/data/file_manager.h"
#include "platform/data/relation_manager.h"
#include "platform/storage/isam.h"

namespace tarnuvo::data {

class ThreadFiles {
 public:
  struct Options {
    std::string folder;  // where the data files lie; empty: the current folder
    ErrorManager* errors = &GlobalErrorManager;
  };

  // `labels` and `relations` must outlive the object.
  ThreadFiles(const std::vector<LabelDef>& labels, const std::vector<RelationDef>& relations);
  ThreadFiles(const std::vector<LabelDef>& labels, const std::vector<RelationDef>& relations,
              Options options);
  ~ThreadFiles();
  ThreadFiles(const ThreadFiles&) = delete;
  ThreadFiles& operator=(const ThreadFiles&) = delete;

  // The managers of a label (letter case aside); nullptr when there is no such label.
  FileManager* file(std::string_view label) const;
  RelationManager* relation(std::string_view label) const;

  // In the order of the labels table.
  size_t size() const { return files_.size(); }
  FileManager& file_at(size_t i) const { return *files_[i]; }

  // The path of a label's data file.
  static std::string path_of(const LabelDef& label, const std::string& folder);

 private:
  const std::vector<LabelDef>& labels_;
  // Destroyed in reverse: relation managers, file managers, then the connections.
  std::vector<std::unique_ptr<storage::Connection>> connections_;
  std::vector<std::unique_ptr<FileManager>> files_;
  std::vector<std::unique_ptr<RelationManager>> relations_;
};

}  // namespace tarnuvo::data
