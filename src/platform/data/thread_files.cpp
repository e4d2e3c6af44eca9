/*
 * Builds one thread's managers: a connection for each relation group, then a FileManager and a
 * RelationManager for each label in table order, then alias ties and relations. Lookups by label
 * name go through the same table index.
 */
#include "platform/data/thread_files.h"

#include <algorithm>

namespace tarnuvo::data {

ThreadFiles::ThreadFiles(const std::vector<LabelDef>& labels,
                         const std::vector<RelationDef>& relations)
    : ThreadFiles(labels, relations, Options{}) {}

ThreadFiles::ThreadFiles(const std::vector<LabelDef>& labels,
                         const std::vector<RelationDef>& relations, Options options)
    : labels_(labels) {
  ErrorManager& errors = options.errors ? *options.errors : GlobalErrorManager;
  // group[i] is label i's group number, and the number of connections is the largest group number
  // plus one. Example: groups {0, 1, 0} give two connections, with labels 0 and 2 sharing the
  // first.
  const std::vector<int> group = relation_groups(labels, relations);
  int groups = 0;
  for (int g : group) groups = std::max(groups, g + 1);
  for (int g = 0; g < groups; ++g) connections_.push_back(std::make_unique<storage::Connection>());

  for (size_t i = 0; i < labels.size(); ++i) {
    files_.push_back(std::make_unique<FileManager>(labels[i], *connections_[group[i]],
                                                   path_of(labels[i], options.folder), errors));
    relations_.push_back(std::make_unique<RelationManager>(*files_.back()));
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    // A label without an alias, with an unknown alias, or aliasing itself is left untied.
    if (labels[i].alias_of.empty()) continue;
    int a = find_label_index(labels, labels[i].alias_of);
    if (a < 0 || static_cast<size_t>(a) == i) continue;
    files_[i]->set_aliased_file(files_[a].get());
    relations_[i]->SetAliasOf(*relations_[a]);
  }
  for (const RelationDef& r : relations) {
    int p = find_label_index(labels, r.parent), c = find_label_index(labels, r.child);
    // A relation that names an unknown label is skipped.
    if (p >= 0 && c >= 0) relations_[p]->AddRelation(r, *relations_[c]);
  }
}

ThreadFiles::~ThreadFiles() {
  // Relation managers go first, since each refers to its file manager and may close its peek file
  // on a connection; the connections go last.
  relations_.clear();
  files_.clear();
  connections_.clear();
}

FileManager* ThreadFiles::file(std::string_view label) const {
  int i = find_label_index(labels_, label);
  return i < 0 ? nullptr : files_[i].get();
}

RelationManager* ThreadFiles::relation(std::string_view label) const {
  int i = find_label_index(labels_, label);
  return i < 0 ? nullptr : relations_[i].get();
}

std::string ThreadFiles::path_of(const LabelDef& label, const std::string& folder) {
  // An empty folder gives an empty path. Otherwise the path is the folder, a '/' when missing, the
  // physical name and ".isam": "data" and CUSTOMER give "data/CUSTOMER.isam".
  if (folder.empty()) return {};
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path + label.file->physical_name + ".isam";
}

}  // namespace tarnuvo::data
