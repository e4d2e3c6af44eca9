// The earlier record layouts of the five converted files, as data.
//
// Each file's layouts share one list of columns (the current layout's) and differ from it by a
// few columns declared otherwise or absent; offsets follow from the sizes, fields lying one after
// another. A layout is named by its prefix (PRODUCTSVER1) and opens the file's physical name.
// Its keys carry the attributes of the current label's keys, autonumbering included, so that the
// current layout opens a current file.
#include <optional>
#include <string>
#include <utility>

#include "dictionary/declare.h"
#include "dictionary/dictionary.h"
#include "platform/core/fields.h"

namespace tarnuvo::dictionary {
namespace {

using namespace declare;
using storage::FieldDef;
using storage::FieldType;
using storage::FileDef;

// One column of a layout before it has an offset. size is its width in bytes in the record;
// precision and scale matter only to decimal columns and stay 0 for every other kind.
struct Column {
  std::string name;
  FieldType type;
  uint32_t size;
  uint8_t precision = 0, scale = 0;
};

// Fixed widths: an int32 and a date take 4 bytes each and a uint8 takes one byte. make_layout lays
// the columns end to end with no padding, so these widths alone decide every offset.
Column int32(std::string name) { return {std::move(name), FieldType::Int32, 4}; }
Column uint8(std::string name) { return {std::move(name), FieldType::UInt8, 1}; }
Column date(std::string name) { return {std::move(name), FieldType::Date, 4}; }
// Both text kinds take exactly the n bytes given here, so str("ZIP", 9) adds 9 to the record size
// whatever text it later holds.
Column str(std::string name, uint32_t n) { return {std::move(name), FieldType::Str, n}; }
Column cstr(std::string name, uint32_t n) { return {std::move(name), FieldType::CStr, n}; }
// A decimal's width follows from its precision alone, through bcd::size_for. The scale is kept for
// reading the value but adds no bytes, so decimal(11, 2) and decimal(11, 0) are equally wide.
Column decimal(std::string name, int p, int s) {
  return {std::move(name), FieldType::Decimal, static_cast<uint32_t>(bcd::size_for(p)),
          static_cast<uint8_t>(p), static_cast<uint8_t>(s)};
}

// How an earlier layout differs from the current one in one column: declared otherwise, or
// absent.
struct Change {
  std::string name;
  // An empty column marks the named column as absent from that layout. A present one replaces the
  // current declaration as a whole: type, size, precision and scale.
  std::optional<Column> column;
};
// The name is copied from the column itself, so as() can only redeclare a column under its own
// name. A braced list is evaluated left to right, so c.name is read before c is moved from.
Change as(Column c) { return {c.name, std::move(c)}; }
Change absent(std::string name) { return {std::move(name), std::nullopt}; }

struct LayoutKey {
  std::string name;
  std::vector<std::string> components;  // column names, each after '+' (ascending) or '-'
  // A mask of the declare flags (kPrimary, kUnique, kOptional, kAutonumber, kNocase), copied
  // unchanged into every layout of the family.
  unsigned attributes;
};

struct Family {
  std::string label;          // the current label: "Products"
  std::string layout_prefix;  // "PRODUCTSVER": layout n is "PRODUCTSVER<n>"
  // Every layout of a family opens this same physical name. Only the prefix, the label and the
  // description differ from one layout to the next.
  std::string physical_name;
  std::vector<Column> columns;                // the current layout
  std::vector<std::vector<Change>> versions;  // per layout, oldest first; the last is current
  std::vector<LayoutKey> keys;
  // Names of BLOBs, added to every layout alike; of the five families, only Invoices declares one.
  std::vector<std::string> blobs;
};

// Builds layout number version + 1 (version 0 gives "PRODUCTSVER1"): the current columns with that
// version's changes applied. version must be below family.versions.size(), because
// versions[version] is read without a check.
FileDef make_layout(const Family& family, size_t version) {
  FileDef f;
  f.prefix = family.layout_prefix + std::to_string(version + 1);
  f.label = f.prefix;
  f.physical_name = family.physical_name;
  f.description = family.label + " record layout " + std::to_string(version + 1);

  // A copy, so erasing or replacing columns for one layout leaves the family's current list intact
  // for the next call.
  std::vector<Column> columns = family.columns;
  for (const Change& change : family.versions[version]) {
    // Only the first column with the change's name is touched. A change that names no column
    // leaves the list as it is.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
      if (it->name != change.name) continue;
      if (change.column)
        *it = *change.column;
      else
        columns.erase(it);
      // The break is needed: after erase the iterator is invalid and must not be incremented.
      break;
    }
  }
  // Offsets accumulate in the order of the edited list, so an erased or widened column moves every
  // column after it. In the first Invoices layout the two absent columns are the last two, so
  // every other offset equals the current one.
  uint32_t offset = 0;
  for (const Column& c : columns) {
    f.fields.push_back(FieldDef{c.name, c.type, offset, c.size, c.precision, c.scale});
    offset += c.size;
  }
  // The record size is the sum of all widths. Products layout 3, whose DESCRIPTION is 14490 bytes
  // instead of 512, is 13978 bytes longer than the current layout.
  f.record_size = offset;

  for (const LayoutKey& k : family.keys) {
    std::vector<storage::KeyComponent> components;
    // Each component is a direction character followed by a column name: "+NAME" is ascending on
    // NAME, and "-INVOICE_NUMBER" is descending on INVOICE_NUMBER.
    for (const std::string& c : k.components) {
      // The index is looked up in this layout's own columns, not the current ones, so a key still
      // points at its field when an earlier column is absent.
      int field = -1;
      for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == c.substr(1)) field = static_cast<int>(i);
      components.push_back({static_cast<uint16_t>(field), c[0] == '+'});
    }
    // The attributes are the same as the current label's, autonumbering included, so the last
    // layout's keys match those of a file already in the current format.
    f.keys.push_back(key(k.name, std::move(components), k.attributes));
  }
  for (const std::string& b : family.blobs) f.blobs.push_back(blob(b));
  set_prefix(f);
  return f;
}

// Four layouts. The first lacks PROFIT, the third has a 14490-byte DESCRIPTION, and the second and
// fourth apply no change, which gives the current columns.
Family products() {
  return {"Products",
          "PRODUCTSVER",
          "Products",
          {int32("PRODUCT_ID"), cstr("PRODUCT_CODE", 51), str("SUPPLIER", 100),
           decimal("PURCHASE_PRICE", 11, 2), cstr("ITEM", 170), cstr("UNIT", 35),
           cstr("DESCRIPTION", 512), decimal("UNITPRICE", 11, 2), uint8("SPECIAL"),
           decimal("SPECIALPRICE", 11, 2), date("SPECIALPRICEVALIDUNTIL"), uint8("ISKIT"),
           uint8("HIDEPRICE"), uint8("HIDEQNTY"), cstr("ETA", 120), decimal("PROFIT", 7, 2)},
          {{absent("PROFIT")}, {}, {as(cstr("DESCRIPTION", 14490))}, {}},
          {{"PRODUCT_ID_KEY", {"-PRODUCT_ID"}, kPrimary | kUnique | kOptional | kAutonumber},
           {"PRODUCT_PRODUCT_CODE_KEY", {"+PRODUCT_CODE"}, kOptional}},
          {}};
}

// Six layouts. The first lacks PROFIT; the third and fifth carry a 14490-byte DESCRIPTION and the
// fourth one of 14431 bytes; the second and sixth equal the current columns.
Family kit_details() {
  return {"KitDetails",
          "KITDETAILSVER",
          "Kit Details",
          {int32("PRODUCT_ID"), cstr("PRODUCT_CODE", 51), str("SUPPLIER", 100),
           decimal("PURCHASE_PRICE", 11, 2), cstr("KIT_PRODUCT_CODE", 51), cstr("ITEM", 170),
           cstr("UNIT", 35), int32("QNTY"), cstr("DESCRIPTION", 512), decimal("UNITPRICE", 11, 2),
           uint8("SPECIAL"), decimal("SPECIALPRICE", 11, 2), date("SPECIALPRICEVALIDUNTIL"),
           decimal("SUBTOTAL", 11, 2), uint8("ISKIT"), cstr("ETA", 120), decimal("PROFIT", 7, 2)},
          {{absent("PROFIT")},
           {},
           {as(cstr("DESCRIPTION", 14490))},
           {as(cstr("DESCRIPTION", 14431))},
           {as(cstr("DESCRIPTION", 14490))},
           {}},
          {{"KIT_PRODUCT_CODE_KEY", {"+KIT_PRODUCT_CODE"}, kOptional},
           {"PRODUCT_ID_KEY", {"+PRODUCT_ID"}, kOptional},
           {"PRODUCT_PRODUCT_CODE_KEY", {"+PRODUCT_CODE"}, kOptional}},
          {}};
}

// Quotation lines and invoice lines share their layouts; only the document's number and the
// line number are named after the document ("QUOTE" or "INVOICE").
Family lines(std::string label, std::string layout_prefix, std::string physical_name,
             const std::string& document) {
  // For "QUOTE" these are QUOTE_NUMBER and QUOTE_DETAIL_TRANSACTION_ID, and the keys below become
  // QUOTE_NUMBER_KEY and QUOTE_DETAIL_TRANSACTION_ID_KEY.
  const std::string number = document + "_NUMBER";
  const std::string line = document + "_DETAIL_TRANSACTION_ID";
  // Four layouts. The first lacks PROFIT, and the third widens DESCRIPTION and NOTE together to
  // 14490 bytes each.
  return {std::move(label),
          std::move(layout_prefix),
          std::move(physical_name),
          {int32(number),
           int32(line),
           int32("PRODUCT_ID"),
           cstr("PRODUCT_CODE", 51),
           str("SUPPLIER", 100),
           decimal("PURCHASE_PRICE", 11, 2),
           cstr("KIT_PRODUCT_CODE", 51),
           cstr("ITEM", 170),
           cstr("UNIT", 35),
           int32("QNTY"),
           cstr("DESCRIPTION", 512),
           cstr("NOTE", 512),
           decimal("UNITPRICE", 11, 2),
           uint8("SPECIAL"),
           decimal("SPECIALPRICE", 11, 2),
           date("SPECIALPRICEVALIDUNTIL"),
           decimal("SUBTOTAL", 11, 2),
           cstr("CURRENCY", 8),
           uint8("HIDE_PRICE"),
           uint8("ISKIT"),
           uint8("HIDEQNTY"),
           cstr("ETA", 120),
           decimal("PROFIT", 7, 2)},
          {{absent("PROFIT")}, {}, {as(cstr("DESCRIPTION", 14490)), as(cstr("NOTE", 14490))}, {}},
          {{number + "_KEY", {"+" + number}, kOptional},
           {line + "_KEY", {"-" + line}, kPrimary | kUnique | kOptional | kAutonumber}},
          {}};
}

// Two layouts, the first without PAYMENT_METHOD and AMOUNT_IN_WORDS. CUSTOMER_SEARCHING_KEY spans
// thirteen columns.
Family invoices() {
  return {
      "Invoices",
      "INVOICESVER",
      "Invoices",
      {int32("INVOICE_NUMBER"),
       int32("QUOTE_NUMBER"),
       int32("PROJECT_NUMBER"),
       date("DATE"),
       date("VALID_UNTIL"),
       cstr("NAME", 255),
       cstr("CONTACT", 100),
       int32("CUSTOMER_ID"),
       cstr("TAX_ID", 25),
       cstr("ADDRESS", 2048),
       cstr("ADDRESS2", 75),
       cstr("CITY", 35),
       cstr("STATE", 35),
       str("NOTE", 100),
       str("ZIP", 9),
       cstr("EMAIL", 255),
       cstr("SITE", 255),
       cstr("PHONE", 100),
       cstr("PHONE2", 100),
       str("FAX", 100),
       int32("CREDIT"),
       decimal("SUBTOTAL", 11, 2),
       decimal("DISCOUNT", 5, 0),
       decimal("TAX", 11, 2),
       decimal("TOTAL", 11, 2),
       cstr("TERM", 512),
       cstr("SHIPPING_ADDRESS", 512),
       cstr("REFERENCE", 2048),
       cstr("CURRENCY", 8),
       cstr("PAYMENT_METHOD", 200),
       cstr("AMOUNT_IN_WORDS", 255)},
      {{absent("PAYMENT_METHOD"), absent("AMOUNT_IN_WORDS")}, {}},
      {{"CUSTOMER_NAME_KEY", {"+NAME"}, kNocase | kOptional},
       {"INVOICE_PROJECT_KEY", {"-PROJECT_NUMBER"}, kOptional},
       {"CUSTOMER_TAXID_KEY", {"+TAX_ID"}, kNocase | kOptional},
       {"CUSTOMER_ADDRES_KEY", {"+ADDRESS"}, kNocase | kOptional},
       {"CUSTOMER_SEARCHING_KEY",
        {"+NAME", "+CUSTOMER_ID", "+TAX_ID", "+ADDRESS", "+ADDRESS2", "+CITY", "+STATE", "+ZIP",
         "+EMAIL", "+SITE", "+PHONE", "+PHONE2", "+FAX"},
        kNocase | kOptional},
       {"INVOICE_NUMBER_KEY", {"-INVOICE_NUMBER"}, kPrimary | kUnique | kOptional | kAutonumber}},
      {"PICTURE"}};
}

// All five families' layouts, built once inside layouts() and kept for the rest of the program, so
// the returned vectors and the pointers they hold stay valid.
struct Layouts {
  struct Entry {
    std::string label;
    std::vector<FileDef> defs;
    std::vector<const FileDef*> oldest_first;
  };
  std::vector<Entry> files;
  // The answer for any other label. It is a member rather than a temporary so that a reference to
  // it can be returned.
  std::vector<const FileDef*> none;

  Layouts() {
    const Family families[] = {
        products(),
        kit_details(),
        lines("Quote_Details", "QUOTE_DETAILSVER", "Quote Details", "QUOTE"),
        invoices(),
        lines("Invoices_Detail", "INVOICES_DETAILVER", "Invoices Details", "INVOICE"),
    };
    // One allocation holds all five entries, so the Entry reference taken in each pass is not
    // moved by a later emplace_back.
    files.reserve(std::size(families));
    for (const Family& family : families) {
      Entry& e = files.emplace_back();
      e.label = family.label;
      // Every FileDef is pushed before any address is taken. Growing defs afterwards could move
      // its elements and leave oldest_first pointing at freed storage.
      for (size_t v = 0; v < family.versions.size(); ++v) e.defs.push_back(make_layout(family, v));
      for (const FileDef& d : e.defs) e.oldest_first.push_back(&d);
    }
  }
};

}  // namespace

// The static is built on the first call, and C++ runs that initialisation only once even when
// several threads call at the same time. Labels are matched through same_name, so "products" finds
// Products.
const std::vector<const storage::FileDef*>& layouts(std::string_view label) {
  static const Layouts all;
  for (const auto& e : all.files)
    if (same_name(e.label, label)) return e.oldest_first;
  return all.none;
}

}  // namespace tarnuvo::dictionary
