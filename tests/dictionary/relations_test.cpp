#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "dictionary/dictionary.h"

namespace tarnuvo::dictionary {
namespace {

std::string underscored(std::string label) {
  for (size_t at; (at = label.find("::")) != std::string::npos;) label.replace(at, 2, "_");
  return label;
}

TEST(Relations, TheTenCascadesBetweenParentsAndChildren) {
  const std::set<std::string> want = {
      "Customers_to_Shipping_Address", "Customers_to_Directory", "Suppliers_to_Project_Reports",
      "Products_to_KitDetails",        "Products_to_Pictures",   "Quotes_to_Quote_Details",
      "Invoices_to_Invoices_Detail",   "Invoices_to_Payments",   "Projects_to_Steps",
      "SIE_Job_to_SIE_JobField"};
  std::set<std::string> names;
  for (const auto& r : relations()) {
    names.insert(r.name);
    EXPECT_EQ(r.name, underscored(r.parent) + "_to_" + underscored(r.child));
  }
  EXPECT_EQ(relations().size(), want.size());
  EXPECT_EQ(names, want);
}

// A relation names existing labels, a key of the child, and int32 link fields of both sides:
// the parent's primary number, and the field that the child key starts with, so that the
// cascade finds the children by it.
TEST(Relations, NameExistingLabelsKeysAndInt32LinkFields) {
  std::set<std::string> taking_part;
  for (const auto& r : relations()) {
    SCOPED_TRACE(r.name);
    const data::LabelDef* parent = find_label(r.parent);
    const data::LabelDef* child = find_label(r.child);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(parent->alias_of.empty() && child->alias_of.empty()) << "a relation of an alias";
    taking_part.insert(parent->file->label);
    taking_part.insert(child->file->label);

    const int key = child->file->key_index(r.child_key);
    ASSERT_GE(key, 0) << r.child_key;
    EXPECT_EQ(child->file->keys[key].name, r.child_key) << "spelled otherwise";
    ASSERT_EQ(r.links.size(), 1u);
    const int from = parent->file->field_index(r.links[0].first);
    const int to = child->file->field_index(r.links[0].second);
    ASSERT_GE(from, 0) << r.links[0].first;
    ASSERT_GE(to, 0) << r.links[0].second;
    EXPECT_EQ(parent->file->fields[from].type, storage::FieldType::Int32);
    EXPECT_EQ(child->file->fields[to].type, storage::FieldType::Int32);
    ASSERT_FALSE(child->file->keys[key].components.empty());
    EXPECT_EQ(child->file->keys[key].components[0].field, to);

    // The link is the parent's number: its primary key.
    const auto& keys = parent->file->keys;
    const auto primary = std::find_if(keys.begin(), keys.end(), [](auto& k) { return k.primary; });
    ASSERT_NE(primary, keys.end());
    ASSERT_EQ(primary->components.size(), 1u);
    EXPECT_EQ(primary->components[0].field, from);
  }
  EXPECT_EQ(taking_part.size(), 17u);
}

}  // namespace
}  // namespace tarnuvo::dictionary
