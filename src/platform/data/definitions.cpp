/*
 * Looks up labels by name and puts labels into relation groups, using a union-find over label
 * indexes.
 */
#include "platform/data/definitions.h"

#include <strings.h>

#include <algorithm>
#include <numeric>

namespace tarnuvo::data {

// Sizes are compared first, so strncasecmp over l.size() compares the whole name; the first match
// in table order wins.
int find_label_index(const std::vector<LabelDef>& labels, std::string_view name) {
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::string& l = labels[i].file->label;
    if (l.size() == name.size() && strncasecmp(l.data(), name.data(), l.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

std::vector<int> relation_groups(const std::vector<LabelDef>& labels,
                                 const std::vector<RelationDef>& relations) {
  std::vector<size_t> up(labels.size());
  std::iota(up.begin(), up.end(), size_t{0});
  // Path halving: each step repoints i at its grandparent, so later lookups walk shorter chains.
  auto root = [&](size_t i) {
    while (up[i] != i) i = up[i] = up[up[i]];
    return i;
  };
  auto join = [&](int a, int b) {
    // A name that is no label yields -1 and joins nothing.
    if (a < 0 || b < 0) return;
    size_t ra = root(static_cast<size_t>(a)), rb = root(static_cast<size_t>(b));
    // The smaller index always becomes the root, so each group's root is its lowest label index.
    if (ra != rb) up[std::max(ra, rb)] = std::min(ra, rb);
  };
  for (const auto& r : relations)
    join(find_label_index(labels, r.parent), find_label_index(labels, r.child));
  for (size_t i = 0; i < labels.size(); ++i) {
    if (!labels[i].alias_of.empty())
      join(static_cast<int>(i), find_label_index(labels, labels[i].alias_of));
    for (const std::string& linked : labels[i].transaction_with)
      join(static_cast<int>(i), find_label_index(labels, linked));
    for (size_t j = 0; j < i; ++j)
      if (strcasecmp(labels[i].file->physical_name.c_str(),
                     labels[j].file->physical_name.c_str()) == 0)
        join(static_cast<int>(i), static_cast<int>(j));
  }
  std::vector<int> group(labels.size(), -1), number(labels.size(), -1);
  int next = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    size_t r = root(i);
    // Groups get numbers as their roots are first met. Example: four labels, where only 1 and 3
    // are joined, give [0, 1, 2, 1].
    if (number[r] < 0) number[r] = next++;
    group[i] = number[r];
  }
  return group;
}

}  // namespace tarnuvo::data
