/*
 * Checks the dictionary's label table against expected declarations: the order of the labels,
 * case-insensitive whole-name lookup, each file's fields, keys and BLOBs, aliases, error texts,
 * field range checks and the single prime hook. Most tests walk expected::files() or labels() and
 * compare through render helpers that turn definitions into comparable strings. The buffer tests
 * rely on the prefix-named records (CUS, QUO, …) being per thread, so what one thread writes
 * another never sees. FixedClock puts the clock back after its test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/expected_files.h"
#include "dictionary/render.h"
#include "platform/core/datetime.h"

namespace tarnuvo::dictionary {
namespace {

// On a miss the failure is recorded and a static empty LabelDef is returned, so callers keep going
// and then fail on its null file instead of dereferencing a null pointer.
const data::LabelDef& label(const char* name) {
  const data::LabelDef* l = find_label(name);
  EXPECT_NE(l, nullptr) << name;
  static const data::LabelDef none;
  return l ? *l : none;
}

TEST(Labels, AllTwentyFiveInTheOrderManagersAreBuilt) {
  // labels() must list the files in exactly this order; the lookup test below relies on it, with
  // Quotes at index 3, SIE::JobField at 10 and ALIAS_Quote_Details at 24.
  const std::vector<std::string> order = {
      "Customers",          "Products",  "KitDetails",      "Quotes",
      "Quote_Details",      "Pictures",  "Units",           "Terms",
      "Shipping_Address",   "SIE::Job",  "SIE::JobField",   "Invoices",
      "Invoices_Detail",    "Suppliers", "Payments",        "Payment_Methods",
      "Projects",           "Steps",     "Project_Reports", "Currency",
      "Quotations_Reports", "Directory", "ALIAS_Products",  "Alias_Pictures",
      "ALIAS_Quote_Details"};
  std::vector<std::string> got;
  for (const auto& l : labels()) {
    ASSERT_NE(l.file, nullptr);
    got.push_back(l.file->label);
  }
  EXPECT_EQ(got, order);
}

TEST(Labels, FindLabelIgnoresCaseAndRefusesPrefixesAndUnknownNames) {
  EXPECT_EQ(find_label("quotes"), &labels()[3]);
  EXPECT_EQ(find_label("sie::JOBFIELD"), &labels()[10]);
  EXPECT_EQ(find_label("alias_quote_details"), &labels()[24]);
  // Lookup matches whole names only: "QUO" is a prefix, "Quote" a shortened label and "SIE_Job"
  // differs in its separator, so all three miss, as does the empty name.
  EXPECT_EQ(find_label("QUO"), nullptr);
  EXPECT_EQ(find_label("Quote"), nullptr);
  EXPECT_EQ(find_label("SIE_Job"), nullptr);
  EXPECT_EQ(find_label(""), nullptr);
}

// Every file's layout, field by field: name, type and offset as declared; fields one after
// another without gaps, filling the record exactly.
TEST(Labels, RecordLayoutsMatchTheDeclarations) {
  for (const auto& want : expected::files()) {
    SCOPED_TRACE(want.label);
    const data::LabelDef& l = label(want.label);
    ASSERT_NE(l.file, nullptr);
    const storage::FileDef& f = *l.file;
    EXPECT_EQ(f.prefix, want.prefix);
    EXPECT_EQ(f.physical_name, want.physical_name);
    EXPECT_EQ(f.record_size, want.record_size);
    ASSERT_EQ(f.fields.size(), want.fields.size());
    // `next` is where the following field has to start: a 4-byte field at offset 0 makes it 4, so
    // the second field must sit at 4; after the last field it must equal record_size.
    uint32_t next = 0;
    for (size_t i = 0; i < f.fields.size(); ++i) {
      EXPECT_EQ(f.fields[i].name, want.fields[i].name);
      EXPECT_EQ(render::type(f.fields[i]), want.fields[i].type) << want.fields[i].name;
      EXPECT_EQ(f.fields[i].offset, want.fields[i].offset) << want.fields[i].name;
      EXPECT_EQ(f.fields[i].offset, next) << want.fields[i].name << " leaves a gap";
      next = f.fields[i].offset + f.fields[i].size;
    }
    EXPECT_EQ(next, f.record_size);
  }
}

// Every key of every file: components with their directions, and attributes (descending
// primary numbers, optional keys, SUP:Supplier_TAXID_Key unique and case-insensitive,
// CUS:Customer_TAXID_Key with duplicates, UNI:Units_Key unique, TERM:Terms_Key duplicates, ...).
TEST(Labels, KeysMatchTheDeclarations) {
  for (const auto& want : expected::files()) {
    SCOPED_TRACE(want.label);
    const storage::FileDef* f = label(want.label).file;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->keys.size(), want.keys.size());
    for (size_t i = 0; i < want.keys.size(); ++i) {
      const storage::KeyDef& k = f->keys[i];
      EXPECT_EQ(k.name, want.keys[i].name);
      EXPECT_EQ(render::components(*f, k), want.keys[i].components) << k.name;
      EXPECT_EQ(render::attributes(k), want.keys[i].attributes) << k.name;
    }
    // A file may have no primary key, but never more than one.
    EXPECT_LE(std::count_if(f->keys.begin(), f->keys.end(), [](auto& k) { return k.primary; }), 1)
        << "more than one primary key";
  }
}

TEST(Labels, BlobsAndMemosMatchTheDeclarations) {
  for (const auto& want : expected::files()) {
    SCOPED_TRACE(want.label);
    const storage::FileDef* f = label(want.label).file;
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->blobs.size(), want.blobs.size());
    for (size_t i = 0; i < want.blobs.size(); ++i) {
      EXPECT_EQ(f->blobs[i].name, want.blobs[i].name);
      EXPECT_EQ(render::blob_kind(f->blobs[i]), want.blobs[i].kind);
    }
  }
}

// An alias is the aliased file under its own prefix and names: same physical file, same
// layout, keys and BLOBs.
TEST(Labels, AliasesEqualTheirFilesInLayout) {
  struct Case {
    const char* alias;
    const char* aliased;
    const char* prefix;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"ALIAS_Products",
       "Products",
       "APRO",
       {"Product_ID", "Product_Code", "Supplier", "Purchase_Price", "Item", "Unit", "Description",
        "UnitPrice", "Special", "SpecialPrice", "SpecialPriceValidUntil", "IsKit", "HIDEPRICE",
        "HIDEQNTY", "ETA", "PROFIT"}},
      {"Alias_Pictures", "Pictures", "A_PIC", {"Product_ID", "Picture_ID", "PATH"}},
      {"ALIAS_Quote_Details",
       "Quote_Details",
       "A_QDET",
       {"Quote_Number",
        "Quote_Detail_Transaction_ID",
        "PRODUCT_ID",
        "PRODUCT_CODE",
        "SUPPLIER",
        "PURCHASE_PRICE",
        "KIT_PRODUCT_CODE",
        "ITEM",
        "UNIT",
        "QNTY",
        "DESCRIPTION",
        "NOTE",
        "UNITPRICE",
        "SPECIAL",
        "SPECIALPRICE",
        "SPECIALPRICEVALIDUNTIL",
        "SUBTOTAL",
        "CURRENCY",
        "HIDE_PRICE",
        "ISKIT",
        "HIDEQNTY",
        "ETA",
        "PROFIT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alias);
    const data::LabelDef& a = label(c.alias);
    const data::LabelDef& b = label(c.aliased);
    ASSERT_TRUE(a.file && b.file);
    // The alias names the file it stands for, and that file is itself no alias.
    EXPECT_EQ(a.alias_of, c.aliased);
    EXPECT_TRUE(b.alias_of.empty());
    EXPECT_EQ(a.file->prefix, c.prefix);
    EXPECT_EQ(a.file->physical_name, b.file->physical_name);
    EXPECT_EQ(render::signature(*a.file), render::signature(*b.file));

    std::vector<std::string> names;
    for (const auto& f : a.file->fields) names.push_back(f.name);
    std::vector<std::string> want;
    // Expected alias fields are the alias prefix, a colon and the listed bare name, e.g.
    // "APRO:Product_ID".
    for (const auto& n : c.fields) want.push_back(std::string(c.prefix) + ":" + n);
    EXPECT_EQ(names, want);
    // Keys and BLOBs are paired by position: the aliased file's name loses its prefix through
    // render::bare and gains the alias prefix; the loops stop at the shorter of the two lists.
    for (size_t i = 0; i < a.file->keys.size() && i < b.file->keys.size(); ++i)
      EXPECT_EQ(a.file->keys[i].name,
                std::string(c.prefix) + ":" + render::bare(b.file->keys[i].name));
    for (size_t i = 0; i < a.file->blobs.size() && i < b.file->blobs.size(); ++i)
      EXPECT_EQ(a.file->blobs[i].name,
                std::string(c.prefix) + ":" + render::bare(b.file->blobs[i].name));
  }
}

TEST(Labels, ErrorTextsAndKeyRegistrationNames) {
  const std::map<std::string, std::string> texts = {
      {"Customers", "Customers [Customers]"},
      {"Suppliers", "Suppliers [Suppliers]"},
      {"Quotes", "Quotes [Quotes]"},
      {"Invoices", "Invoices [Invoices]"},
      {"SIE::Job", "[Super Import-Export] Job Header [SIE::Job]"},
      {"SIE::JobField", "[Super Import-Export] Job Detail [SIE::JobField]"},
  };
  for (const auto& l : labels()) {
    const auto it = texts.find(l.file->label);
    // A label missing from the map must have an empty error text.
    EXPECT_EQ(l.error_file_text, it == texts.end() ? "" : it->second) << l.file->label;
    // KitDetails alone registers key names; its list holds two key labels around the plain name
    // "Relationship Key".
    if (l.file->label != "KitDetails") {
      EXPECT_TRUE(l.key_names.empty()) << l.file->label;
    }
  }
  EXPECT_EQ(label("KitDetails").key_names,
            (std::vector<std::string>{"KIT:Kit_Product_Code_Key", "Relationship Key",
                                      "KIT:Product_Product_Code_Key"}));
}

TEST(Labels, FieldChecksCoverTheRangesAndTheFormatList) {
  struct Case {
    const char* label;
    const char* field;
    double low, high;
    const char* text;
    bool list;
  };
  const Case cases[] = {
      {"Customers", "CUS:Discount", 0, 100, "0 .. 100", false},
      {"Customers", "CUS:Credit", 0, 365, "0 .. 365", false},
      {"Suppliers", "SUP:Discount", 0, 100, "0 .. 100", false},
      {"Suppliers", "SUP:Credit", 0, 365, "0 .. 365", false},
      {"Quotes", "QUO:Credit", 0, 365, "0 .. 365", false},
      {"Quotes", "QUO:Discount", 0, 100, "0 .. 100", false},
      {"Invoices", "IN:Credit", 0, 365, "0 .. 365", false},
      {"Invoices", "IN:Discount", 0, 100, "0 .. 100", false},
      {"SIE::Job", "SIE_J:Format", 0, 1, "'CSV/Basic','XML'", true},
  };
  // Summing the checks of all labels makes the table below list every check, not a subset, while
  // the inner loop requires each check to name a field its file has.
  size_t checks = 0;
  for (const auto& l : labels()) {
    checks += l.checks.size();
    for (const auto& c : l.checks)
      EXPECT_GE(l.file->field_index(c.field), 0) << l.file->label << " has no " << c.field;
  }
  EXPECT_EQ(checks, std::size(cases));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const auto& list = label(c.label).checks;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const data::FieldCheck& k) { return k.field == c.field; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->low, c.low);
    EXPECT_EQ(it->high, c.high);
    EXPECT_EQ(it->range_text, c.text);
    // `list` marks the SIE_J:Format check as a list of formats rather than a numeric range.
    EXPECT_EQ(it->list, c.list);
  }
}

class FixedClock : public ::testing::Test {
 protected:
  // set_clock(0, 0) undoes the fixed day and time after each test so later tests do not run under
  // them.
  void TearDown() override { set_clock(0, 0); }
};

TEST_F(FixedClock, PrimingAnImportJobStampsOnlyItsCreation) {
  const int32_t day = day_number(2024, 2, 29);
  const int32_t time = time_number(13, 45, 10, 50);
  set_clock(day, time);
  const data::LabelDef& job = label("SIE::Job");
  ASSERT_NE(job.prime, nullptr);
  // Packed members are read by value (int32_t{...}): a reference to one would be misaligned.
  SIE_J = {};
  // LASTUSEDDATE is preset to 5 to show that prime leaves fields other than the creation stamp as
  // they were.
  SIE_J.LASTUSEDDATE = 5;
  job.prime(job.buffer());
  EXPECT_EQ(int32_t{SIE_J.CREATEDDATE}, day);
  EXPECT_EQ(int32_t{SIE_J.CREATEDTIME}, time);
  EXPECT_EQ(int32_t{SIE_J.LASTUSEDDATE}, 5);
  EXPECT_EQ(int32_t{SIE_J.LASTUSEDTIME}, 0);
  EXPECT_EQ(int32_t{SIE_J.USEDCOUNT}, 0);
  EXPECT_EQ(int32_t{SIE_J.SYSID}, 0);
  // SIE::Job is the only label with a prime hook; every other label's is null.
  for (const auto& l : labels()) {
    if (&l != &job) {
      EXPECT_EQ(l.prime, nullptr) << l.file->label;
    }
  }
}

// Each label's buffer() is the thread's buffer named by its prefix, sized as its record.
struct Buffer {
  const char* label;
  const unsigned char* address;
  size_t size;
};
// Records the address and sizeof of a thread's named record so they can be compared with
// label.buffer() and record_size.
template <class R>
Buffer buffer(const char* label, R& record) {
  return {label, reinterpret_cast<const unsigned char*>(&record), sizeof record};
}
std::vector<Buffer> named_buffers() {
  return {buffer("Customers", CUS),
          buffer("Products", PRO),
          buffer("KitDetails", KIT),
          buffer("Quotes", QUO),
          buffer("Quote_Details", QDET),
          buffer("Pictures", PIC),
          buffer("Units", UNI),
          buffer("Terms", TERM),
          buffer("Shipping_Address", SHIP),
          buffer("SIE::Job", SIE_J),
          buffer("SIE::JobField", SIE_JF),
          buffer("Invoices", IN),
          buffer("Invoices_Detail", IND),
          buffer("Suppliers", SUP),
          buffer("Payments", PAY),
          buffer("Payment_Methods", PME),
          buffer("Projects", PROJ),
          buffer("Steps", STEP),
          buffer("Project_Reports", PROREP),
          buffer("Currency", CUR),
          buffer("Quotations_Reports", QREP),
          buffer("Directory", DIRE),
          buffer("ALIAS_Products", APRO),
          buffer("Alias_Pictures", A_PIC),
          buffer("ALIAS_Quote_Details", A_QDET)};
}

TEST(Buffers, EachLabelReachesItsOwnNamedBuffer) {
  const auto named = named_buffers();
  // named_buffers must have one entry for each label, no more and no fewer.
  ASSERT_EQ(named.size(), labels().size());
  for (const auto& b : named) {
    const data::LabelDef& l = label(b.label);
    ASSERT_NE(l.buffer, nullptr) << b.label;
    EXPECT_EQ(l.buffer(), b.address) << b.label;
    EXPECT_EQ(l.file->record_size, b.size) << b.label;
  }
}

TEST(Buffers, EveryThreadHasBuffersOfItsOwn) {
  // These values are written on the test's thread only; the other thread must still see its own
  // buffers zeroed.
  QUO.Quote_Number = 7;
  APRO.Item = "here";
  std::vector<const unsigned char*> here;
  for (const auto& l : labels()) here.push_back(l.buffer());

  std::vector<const unsigned char*> there;
  int32_t seen_number = -1;
  bool seen_item_empty = false;
  std::thread other([&] {
    seen_number = QUO.Quote_Number;
    seen_item_empty = APRO.Item.empty();
    QUO.Quote_Number = 9;
    for (const auto& l : labels()) there.push_back(l.buffer());
    // The other thread's labels reach the other thread's buffers.
    EXPECT_EQ(find_label("Quotes")->buffer(), reinterpret_cast<unsigned char*>(&QUO));
  });
  other.join();

  EXPECT_EQ(seen_number, 0);
  EXPECT_TRUE(seen_item_empty);
  EXPECT_EQ(int32_t{QUO.Quote_Number}, 7);
  EXPECT_EQ(APRO.Item.view(), "here");
  std::set<const unsigned char*> all(here.begin(), here.end());
  all.insert(there.begin(), there.end());
  // With 25 labels on each of two threads, 50 distinct addresses mean no buffer is shared between
  // threads or between labels.
  EXPECT_EQ(all.size(), 2 * labels().size()) << "a buffer is shared between threads or labels";
}

// Code names fields by the prefix buffer and the field's own spelling.
TEST(Buffers, FieldsAreReachedByTheirDeclaredNames) {
  QUO.Quote_Number = 12;
  APRO.Item = "Widget";
  SIE_J.SYSID = 3;
  A_QDET.ITEM = "Line";
  QDET.PURCHASE_PRICE.set_scaled(12345);
  // A field's bytes are found as the label's buffer plus the field's declared offset, so each read
  // below shows that the struct member and the declared field lie at the same place.
  const auto at = [](const data::LabelDef& l, const char* field) {
    return l.buffer() + l.file->fields[l.file->field_index(field)].offset;
  };
  int32_t n = 0;
  std::memcpy(&n, at(label("Quotes"), "QUO:Quote_Number"), 4);
  EXPECT_EQ(n, 12);
  std::memcpy(&n, at(label("SIE::Job"), "SIE_J:SYSID"), 4);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(at(label("ALIAS_Products"), "APRO:Item"))),
            "Widget");
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(at(label("ALIAS_Quote_Details"), "A_QDET:ITEM"))),
      "Line");
  // PURCHASE_PRICE is read as 6 bytes of BCD; set_scaled(12345) must decode back as 12345.
  EXPECT_EQ(bcd::decode(at(label("Quote_Details"), "QDET:PURCHASE_PRICE"), 6), 12345);
}

}  // namespace
}  // namespace tarnuvo::dictionary
