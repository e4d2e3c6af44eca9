/*
 * Keeps one ThreadFiles per thread in a thread_local pointer. Init_Dictionary builds it from
 * labels() and relations(), Kill_Dictionary drops it, and the lookups answer nullptr while it is
 * absent.
 */
#include "dictionary/thread_dictionary.h"

#include <memory>
#include <string>

#include "dictionary/dictionary.h"

namespace tarnuvo::dictionary {
namespace {
thread_local std::unique_ptr<data::ThreadFiles> t_files;
}  // namespace

void Init_Dictionary(std::string_view folder) {
  // A repeated call keeps the first folder; another folder takes effect only after
  // Kill_Dictionary.
  if (t_files) return;
  data::ThreadFiles::Options options;
  options.folder = std::string(folder);
  t_files = std::make_unique<data::ThreadFiles>(labels(), relations(), options);
}

void Kill_Dictionary() { t_files.reset(); }

data::ThreadFiles* thread_files() { return t_files.get(); }

data::FileManager* FileManager_of(std::string_view label) {
  return t_files ? t_files->file(label) : nullptr;
}

data::RelationManager* RelationManager_of(std::string_view label) {
  return t_files ? t_files->relation(label) : nullptr;
}

}  // namespace tarnuvo::dictionary
