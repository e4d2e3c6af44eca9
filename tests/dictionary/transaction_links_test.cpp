// The transaction link between quotations and invoices: cloning and converting write both in one
// transaction, so a thread reaches them through one connection, within its attachment limit, and
// the link adds no cascade.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/data/thread_files.h"
#include "support/temp_folder.h"

namespace tarnuvo::dictionary {
namespace {

const char* const kDocumentLabels[] = {"Quotes", "Quote_Details", "ALIAS_Quote_Details", "Invoices",
                                       "Invoices_Detail"};

TEST(TransactionLinks, QuotationAndInvoiceFilesShareOneConnection) {
  test_support::TempFolder folder("TransactionLinks");
  data::ThreadFiles files(labels(), relations(), {.folder = folder.str()});
  for (const char* label : kDocumentLabels) {
    SCOPED_TRACE(label);
    ASSERT_NE(files.file(label), nullptr);
    EXPECT_EQ(&files.file(label)->connection(), &files.file("Quotes")->connection());
  }
  // Files that have nothing to do with them keep connections of their own.
  EXPECT_NE(&files.file("Customers")->connection(), &files.file("Quotes")->connection());
  EXPECT_NE(&files.file("Projects")->connection(), &files.file("Quotes")->connection());
}

// One connection attaches at most ten files besides its first.
TEST(TransactionLinks, EveryGroupFitsOneConnection) {
  const auto& all = labels();
  const std::vector<int> group = data::relation_groups(all, relations());
  std::vector<std::set<std::string>> physical;
  for (size_t i = 0; i < all.size(); ++i) {
    if (physical.size() <= static_cast<size_t>(group[i])) physical.resize(group[i] + 1);
    physical[group[i]].insert(all[i].file->physical_name);
  }
  for (const auto& files : physical) EXPECT_LE(files.size(), 11u);
}

TEST(TransactionLinks, LinkedLabelsAreLabelsAndNoRelationJoinsThem) {
  for (const auto& l : labels()) {
    for (const std::string& linked : l.transaction_with) {
      SCOPED_TRACE(l.file->label + " -> " + linked);
      EXPECT_NE(find_label(linked), nullptr);
      for (const auto& r : relations())
        EXPECT_FALSE(r.parent == l.file->label && r.child == linked) << "a cascade";
    }
  }
  EXPECT_EQ(find_label("Quotes")->transaction_with, std::vector<std::string>{"Invoices"});
}

}  // namespace
}  // namespace tarnuvo::dictionary
