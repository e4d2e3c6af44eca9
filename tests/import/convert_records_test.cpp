/*
 * Tests RecordCarrier, which carries a record image from an earlier layout of a file into that
 * file's current layout. carry() builds an old-layout image from FIELD=value texts, finds that
 * layout's index in the label's list and carries the image forward. It also keeps the cut count
 * and whether the record would be skipped, and text() reads a field back through the newest
 * layout. The tests cover four things: every layout can be carried, long texts are truncated,
 * values survive while new fields start empty, and some files skip number zero.
 */
#include "import/convert_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "import/convert_old_files.h"
#include "platform/data/record_text.h"

namespace tarnuvo::import {
namespace {

// Each of these labels must have at least two layouts.
constexpr const char* kLabels[] = {"Products", "KitDetails", "Quote_Details", "Invoices",
                                   "Invoices_Detail"};

TEST(RecordCarrier, EveryEarlierLayoutOfTheFiveFilesCanBeCarriedForward) {
  for (const char* label : kLabels) {
    const auto& layouts = dictionary::layouts(label);
    ASSERT_GE(layouts.size(), 2u) << label;
    for (size_t v = 0; v < layouts.size(); ++v) {
      // Every starting index, the current layout included, must give an empty problem text.
      RecordCarrier c(layouts, v);
      EXPECT_EQ(c.problem(), "") << layouts[v]->prefix;
    }
  }
}

// A record written in an old layout, carried to the current one: the texts of its fields.
struct Carried {
  // The carried image in the label's newest layout.
  std::vector<unsigned char> record;
  // The value carry() returns: 1 in the cases when a text was shortened, 0 otherwise.
  int cut = 0;
  bool skipped = false;
};
Carried carry(const char* label, const char* layout, const std::vector<std::string>& pairs) {
  const auto& layouts = dictionary::layouts(label);
  const storage::FileDef* old = Find_Layout(layout);
  // Precondition: the layout must be one of the label's layouts, or the search below runs past the
  // end.
  size_t from = 0;
  while (layouts[from] != old) ++from;
  std::vector<unsigned char> image(old->record_size);
  // The image is cleared first, so fields not named in pairs hold their layout's empty value.
  data::clear_record(*old, image.data());
  for (const std::string& p : pairs) {
    // Each pair is split at its first '=', so a value may itself contain '='.
    size_t eq = p.find('=');
    EXPECT_EQ(data::set_field_text(*old, image.data(), p.substr(0, eq), p.substr(eq + 1)),
              data::FieldTextError::None)
        << p.substr(0, 40);
  }
  RecordCarrier c(layouts, from);
  Carried out;
  // The destination is sized for the newest layout, because that is the record carry() writes.
  out.record.resize(layouts.back()->record_size);
  out.cut = c.carry(image.data(), out.record.data());
  out.skipped = c.skipped(out.record.data());
  return out;
}

std::string text(const char* label, const Carried& c, const char* field) {
  // The optional is dereferenced, so the field must exist in the newest layout.
  return *data::get_field_text(*dictionary::layouts(label).back(), c.record.data(), field);
}

TEST(RecordCarrier, LongTextsAreCutAtACharacterBoundaryByTheNarrowestLayoutOnTheWay) {
  const std::string e_acute = "\xC3\xA9";  // two bytes
  struct Case {
    const char* label;
    const char* layout;
    const char* field;
    std::string value;
    std::string expected;
    int cut;
  };
  // In the third case, 510 'p' bytes plus the two-byte character end at byte 512. cstr(512) holds
  // only 511, so the character is dropped whole and 510 bytes remain.
  const Case cases[] = {
      // 600 characters into today's cstr(512): the first 511.
      {"Quote_Details", "QUOTE_DETAILSVER3", "NOTE", std::string(600, 'n'), std::string(511, 'n'),
       1},
      // Through layouts 5 (14490) and 6 (512) from layout 4 (14431).
      {"KitDetails", "KITDETAILSVER4", "DESCRIPTION", std::string(14000, 'k'),
       std::string(511, 'k'), 1},
      // A two-byte character across the 511th byte is left out whole.
      {"Products", "PRODUCTSVER3", "DESCRIPTION", std::string(510, 'p') + e_acute + "x",
       std::string(510, 'p'), 1},
      // What fits is not cut, and trailing blanks lost on the way do not count as cut.
      {"Products", "PRODUCTSVER3", "DESCRIPTION", std::string(511, 'q') + "   ",
       std::string(511, 'q'), 0},
      {"Invoices_Detail", "INVOICES_DETAILVER1", "DESCRIPTION", "Short " + e_acute,
       "Short " + e_acute, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + c.field);
    Carried r = carry(c.label, c.layout, {std::string(c.field) + "=" + c.value});
    EXPECT_EQ(text(c.label, r, c.field), c.expected);
    EXPECT_EQ(r.cut, c.cut);
  }
}

TEST(RecordCarrier, FieldsKeepTheirValuesAndNewFieldsStartEmpty) {
  Carried p = carry("Products", "PRODUCTSVER1",
                    {"PRODUCT_ID=17", "PRODUCT_CODE=AB-1", "SUPPLIER=Acme", "UNITPRICE=12.34",
                     "SPECIALPRICEVALIDUNTIL=2024-02-29", "ISKIT=1", "ETA=two weeks"});
  EXPECT_EQ(text("Products", p, "PRODUCT_ID"), "17");
  EXPECT_EQ(text("Products", p, "PRODUCT_CODE"), "AB-1");
  EXPECT_EQ(text("Products", p, "SUPPLIER"), "Acme");
  EXPECT_EQ(text("Products", p, "UNITPRICE"), "12.34");
  // The date is read through both the current layout and PRODUCTSVER4 over the same carried image,
  // and the two must agree rather than match the input text.
  EXPECT_EQ(text("Products", p, "SPECIALPRICEVALIDUNTIL"),
            *data::get_field_text(*Find_Layout("PRODUCTSVER4"), p.record.data(),
                                  "SPECIALPRICEVALIDUNTIL"));
  EXPECT_NE(text("Products", p, "SPECIALPRICEVALIDUNTIL"), "");
  EXPECT_EQ(text("Products", p, "ISKIT"), "1");
  EXPECT_EQ(text("Products", p, "ETA"), "two weeks");
  // This numeric field is absent from layout 1, so it reads back as 0.00.
  EXPECT_EQ(text("Products", p, "PROFIT"), "0.00");
  EXPECT_FALSE(p.skipped);

  Carried inv = carry("Invoices", "INVOICESVER1", {"INVOICE_NUMBER=5", "CURRENCY=EUR"});
  EXPECT_EQ(text("Invoices", inv, "CURRENCY"), "EUR");
  EXPECT_EQ(text("Invoices", inv, "PAYMENT_METHOD"), "");
  EXPECT_EQ(text("Invoices", inv, "AMOUNT_IN_WORDS"), "");
}

// Products, Quote_Details without a transaction id, Invoices without an invoice number, and
// Invoices_Detail records are skipped while their key is zero. Setting
// QUOTE_DETAIL_TRANSACTION_ID=1 prevents the skip, and KitDetails does not skip.
TEST(RecordCarrier, OnlyFilesWithAnAutonumberedPrimaryNumberSkipNumberZero) {
  EXPECT_TRUE(carry("Products", "PRODUCTSVER1", {"PRODUCT_CODE=X"}).skipped);
  EXPECT_TRUE(carry("Quote_Details", "QUOTE_DETAILSVER1", {"QUOTE_NUMBER=3"}).skipped);
  EXPECT_FALSE(
      carry("Quote_Details", "QUOTE_DETAILSVER1", {"QUOTE_DETAIL_TRANSACTION_ID=1"}).skipped);
  EXPECT_TRUE(carry("Invoices", "INVOICESVER1", {"QUOTE_NUMBER=3"}).skipped);
  EXPECT_TRUE(carry("Invoices_Detail", "INVOICES_DETAILVER3", {"INVOICE_NUMBER=3"}).skipped);
  EXPECT_FALSE(carry("KitDetails", "KITDETAILSVER1", {"PRODUCT_CODE=X"}).skipped);
}

}  // namespace
}  // namespace tarnuvo::import
