/*
 * Checks the older record layouts kept for converting files. For each converted label, layouts()
 * lists its versions oldest first; each has contiguous fields under its own prefix, the last one
 * matches the current label, and each carries into the next by field position. Family holds the
 * expectations per version as parallel vectors indexed by version. Labels without a history get an
 * empty list, and lookup ignores letter case and returns one shared list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/render.h"

namespace tarnuvo::dictionary {
namespace {

// names, record_sizes and field_counts are parallel, entry v describing layout v; keys and blobs
// hold the counts for every version of the family.
struct Family {
  const char* label;
  const char* physical_name;
  std::vector<std::string> names;  // oldest first
  std::vector<uint32_t> record_sizes;
  std::vector<size_t> field_counts;
  size_t keys;
  size_t blobs;
};

// Products, for example, runs from 1018 bytes with 15 fields in layout 1 to 15000 bytes in layout
// 3 and 1022 in the current layout 4.
const std::vector<Family>& families() {
  static const std::vector<Family> all = {
      {"Products",
       "Products",
       {"PRODUCTSVER1", "PRODUCTSVER2", "PRODUCTSVER3", "PRODUCTSVER4"},
       {1018, 1022, 15000, 1022},
       {15, 16, 16, 16},
       2,
       0},
      {"KitDetails",
       "Kit Details",
       {"KITDETAILSVER1", "KITDETAILSVER2", "KITDETAILSVER3", "KITDETAILSVER4", "KITDETAILSVER5",
        "KITDETAILSVER6"},
       {1077, 1081, 15059, 15000, 15059, 1081},
       {16, 17, 17, 17, 17, 17},
       3,
       0},
      {"Quote_Details",
       "Quote Details",
       {"QUOTE_DETAILSVER1", "QUOTE_DETAILSVER2", "QUOTE_DETAILSVER3", "QUOTE_DETAILSVER4"},
       {1607, 1611, 29567, 1611},
       {22, 23, 23, 23},
       2,
       0},
      {"Invoices_Detail",
       "Invoices Details",
       {"INVOICES_DETAILVER1", "INVOICES_DETAILVER2", "INVOICES_DETAILVER3", "INVOICES_DETAILVER4"},
       {1607, 1611, 29567, 1611},
       {22, 23, 23, 23},
       2,
       0},
      {"Invoices", "Invoices", {"INVOICESVER1", "INVOICESVER2"}, {6621, 7076}, {29, 31}, 6, 1},
  };
  return all;
}

TEST(Layouts, EachConvertedFileListsItsLayoutsOldestFirst) {
  for (const auto& want : families()) {
    SCOPED_TRACE(want.label);
    const auto& list = layouts(want.label);
    ASSERT_EQ(list.size(), want.names.size());
    for (size_t v = 0; v < list.size(); ++v) {
      const storage::FileDef& f = *list[v];
      SCOPED_TRACE(want.names[v]);
      EXPECT_EQ(f.prefix, want.names[v]);
      EXPECT_EQ(f.physical_name, want.physical_name);
      EXPECT_EQ(f.record_size, want.record_sizes[v]);
      EXPECT_EQ(f.fields.size(), want.field_counts[v]);
      EXPECT_EQ(f.keys.size(), want.keys);
      EXPECT_EQ(f.blobs.size(), want.blobs);
      uint32_t next = 0;
      for (const auto& field : f.fields) {
        // rfind from position 0 tests that each field name starts with the layout's prefix and a
        // colon, e.g. "PRODUCTSVER2:".
        EXPECT_EQ(field.name.rfind(want.names[v] + ":", 0), 0u) << field.name;
        EXPECT_EQ(field.offset, next) << field.name;
        next += field.size;
      }
      EXPECT_EQ(next, f.record_size);
      for (const auto& k : f.keys) {
        EXPECT_EQ(render::components(f, k).find('?'), std::string::npos) << k.name;
      }
    }
  }
}

TEST(Layouts, OtherLabelsHaveNoLayoutsAndNamesIgnoreCase) {
  EXPECT_TRUE(layouts("Customers").empty());
  EXPECT_TRUE(layouts("ALIAS_Products").empty());
  EXPECT_TRUE(layouts("").empty());
  // Equal addresses show that both spellings reach the same list object.
  EXPECT_EQ(&layouts("quote_details"), &layouts("Quote_Details"));
  EXPECT_EQ(&layouts("INVOICES"), &layouts("Invoices"));
}

// The current layout opens a current file: the same record and key signature as the label, and
// the label's names apart from letter case.
TEST(Layouts, CurrentLayoutHasTheLabelsSignature) {
  for (const auto& want : families()) {
    SCOPED_TRACE(want.label);
    const data::LabelDef* l = find_label(want.label);
    ASSERT_NE(l, nullptr);
    ASSERT_FALSE(layouts(want.label).empty());
    // back() is the current layout, since the list is ordered oldest first.
    const storage::FileDef& current = *layouts(want.label).back();
    const storage::FileDef& label = *l->file;
    EXPECT_EQ(render::signature(current), render::signature(label));
    EXPECT_EQ(current.physical_name, label.physical_name);

    ASSERT_EQ(current.fields.size(), label.fields.size());
    for (size_t i = 0; i < label.fields.size(); ++i) {
      // Precision and scale must match exactly; names may differ only in letter case once their
      // prefixes are stripped.
      EXPECT_EQ(current.fields[i].precision, label.fields[i].precision);
      EXPECT_EQ(current.fields[i].scale, label.fields[i].scale);
      EXPECT_TRUE(render::same_apart_from_case(render::bare(current.fields[i].name),
                                               render::bare(label.fields[i].name)))
          << current.fields[i].name << " vs " << label.fields[i].name;
    }
    ASSERT_EQ(current.keys.size(), label.keys.size());
    for (size_t i = 0; i < label.keys.size(); ++i)
      EXPECT_TRUE(render::same_apart_from_case(render::bare(current.keys[i].name),
                                               render::bare(label.keys[i].name)))
          << current.keys[i].name << " vs " << label.keys[i].name;
  }
}

// A record passes from layout v to v+1 field by field, by name, each field at the same place in
// the list; a later layout only adds fields at the end. Keys stay the same.
TEST(Layouts, EachLayoutCarriesIntoTheNextByPosition) {
  for (const auto& want : families()) {
    const auto& list = layouts(want.label);
    // Written as v + 1 < size so a list of zero or one layouts yields no pairs.
    for (size_t v = 0; v + 1 < list.size(); ++v) {
      const storage::FileDef& from = *list[v];
      const storage::FileDef& to = *list[v + 1];
      SCOPED_TRACE(from.prefix + " -> " + to.prefix);
      // A later layout may add fields but never drops any; the fields it shares must keep their
      // bare names and types at the same positions.
      ASSERT_LE(from.fields.size(), to.fields.size());
      for (size_t i = 0; i < from.fields.size(); ++i) {
        EXPECT_EQ(render::bare(from.fields[i].name), render::bare(to.fields[i].name));
        EXPECT_EQ(from.fields[i].type, to.fields[i].type) << from.fields[i].name;
      }
      ASSERT_EQ(from.keys.size(), to.keys.size());
      for (size_t k = 0; k < from.keys.size(); ++k) {
        EXPECT_EQ(render::bare(from.keys[k].name), render::bare(to.keys[k].name));
        ASSERT_EQ(from.keys[k].components.size(), to.keys[k].components.size());
        for (size_t c = 0; c < from.keys[k].components.size(); ++c) {
          EXPECT_EQ(from.keys[k].components[c].field, to.keys[k].components[c].field);
          EXPECT_EQ(from.keys[k].components[c].ascending, to.keys[k].components[c].ascending);
        }
        // Key attributes must also stay the same from one layout to the next.
        EXPECT_EQ(render::attributes(from.keys[k]), render::attributes(to.keys[k]));
      }
    }
  }
}

// Layout 2 of these files is the current layout field for field, so such a file is not
// converted.
TEST(Layouts, SecondLayoutEqualsTheCurrentOne) {
  for (const char* label : {"Products", "KitDetails", "Quote_Details", "Invoices_Detail"}) {
    SCOPED_TRACE(label);
    const auto& list = layouts(label);
    ASSERT_GE(list.size(), 2u);
    // Index 1 is layout 2; layout 1 must differ from the current layout.
    EXPECT_EQ(render::signature(*list[1]), render::signature(*list.back()));
    EXPECT_NE(render::signature(*list[0]), render::signature(*list.back()));
  }
}

// Where the layouts differ: the long DESCRIPTION (and NOTE of the lines) that the conversion
// cuts, the fields that the first layouts lack, and the invoice lines' own number names.
TEST(Layouts, LongTextsAndMissingFieldsWhereDeclared) {
  struct Case {
    const char* layout_label;
    // Counted from 1, so list[version - 1] is the layout meant.
    size_t version;  // 1-based
    const char* field;
    const char* type;  // "absent" when the layout lacks it
  };
  const Case cases[] = {
      {"Products", 1, "PROFIT", "absent"},
      {"Products", 3, "DESCRIPTION", "cstr(14490)"},
      {"KitDetails", 1, "PROFIT", "absent"},
      {"KitDetails", 3, "DESCRIPTION", "cstr(14490)"},
      {"KitDetails", 4, "DESCRIPTION", "cstr(14431)"},
      {"KitDetails", 5, "DESCRIPTION", "cstr(14490)"},
      {"KitDetails", 6, "DESCRIPTION", "cstr(512)"},
      {"Quote_Details", 1, "PROFIT", "absent"},
      {"Quote_Details", 3, "DESCRIPTION", "cstr(14490)"},
      {"Quote_Details", 3, "NOTE", "cstr(14490)"},
      {"Invoices_Detail", 3, "NOTE", "cstr(14490)"},
      {"Invoices_Detail", 1, "INVOICE_NUMBER", "int32"},
      {"Invoices_Detail", 2, "INVOICE_DETAIL_TRANSACTION_ID", "int32"},
      {"Invoices", 1, "PAYMENT_METHOD", "absent"},
      {"Invoices", 1, "AMOUNT_IN_WORDS", "absent"},
      {"Invoices", 2, "AMOUNT_IN_WORDS", "cstr(255)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout_label) + " " + std::to_string(c.version) + " " + c.field);
    const auto& list = layouts(c.layout_label);
    ASSERT_LE(c.version, list.size());
    const storage::FileDef& f = *list[c.version - 1];
    // The field is looked up under the layout's own prefix, e.g. "PRODUCTSVER1:PROFIT"; a negative
    // index stands for "absent".
    const int i = f.field_index(f.prefix + ":" + c.field);
    EXPECT_EQ(i < 0 ? std::string("absent") : render::type(f.fields[i]), c.type);
  }
}

}  // namespace
}  // namespace tarnuvo::dictionary
