// Relation groups: which labels share one connection per thread, and so one transaction.
#include "platform/data/definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnuvo::data {
namespace {

// Five plain labels A..E, each over a file of its own.
struct Labels {
  std::vector<storage::FileDef> files;
  std::vector<LabelDef> labels;
  Labels() {
    files.reserve(5);
    for (const char* name : {"A", "B", "C", "D", "E"}) {
      storage::FileDef f;
      f.label = name;
      f.physical_name = std::string(name) + " file";
      files.push_back(f);
      LabelDef& l = labels.emplace_back();
      l.file = &files.back();
    }
  }
  LabelDef& operator[](int i) { return labels[static_cast<size_t>(i)]; }
};

TEST(RelationGroups, TransactionLinkJoinsGroupsWithoutARelation) {
  Labels l;
  const std::vector<RelationDef> relations = {{"A_to_B", "A", "B", "B:Key", {}},
                                              {"C_to_D", "C", "D", "D:Key", {}}};
  std::vector<int> g = relation_groups(l.labels, relations);
  EXPECT_NE(g[0], g[2]) << "unlinked parents share a group";

  l[0].transaction_with = {"c"};  // letter case aside
  g = relation_groups(l.labels, relations);
  EXPECT_EQ(g[0], g[1]);
  EXPECT_EQ(g[0], g[2]);
  EXPECT_EQ(g[0], g[3]);  // the linked parent brings its children
  EXPECT_NE(g[0], g[4]);
  EXPECT_EQ(g, (std::vector<int>{0, 0, 0, 0, 1}));
}

TEST(RelationGroups, LinkToNoLabelOrToItselfChangesNothing) {
  Labels l;
  l[1].transaction_with = {"Nothing", "B", ""};
  EXPECT_EQ(relation_groups(l.labels, {}), (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace tarnuvo::data
