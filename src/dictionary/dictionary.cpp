// The dictionary's tables: the 25 labels with their layouts, keys and manager details, and the
// relations between them.
#include "dictionary/dictionary.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "dictionary/declare.h"
#include "platform/core/datetime.h"

namespace tarnuvo::dictionary {
namespace {

using namespace declare;
using storage::FieldDef;
using storage::FieldType;
using storage::FileDef;

// --- Fields from the record structs ------------------------------------------------------------

template <class T>
struct Kind;
// Plain gives a mapped member type its FieldType with zero precision and scale. Every Kind
// specialization below inherits from it. The primary Kind is only declared, so field<T> does not
// compile for a member type that has no specialization.
template <FieldType F>
struct Plain {
  static constexpr FieldType type = F;
  static constexpr uint8_t precision = 0, scale = 0;
};
template <>
struct Kind<int8_t> : Plain<FieldType::Int8> {};
template <>
struct Kind<uint8_t> : Plain<FieldType::UInt8> {};
template <>
struct Kind<int16_t> : Plain<FieldType::Int16> {};
template <>
struct Kind<uint16_t> : Plain<FieldType::UInt16> {};
template <>
struct Kind<int32_t> : Plain<FieldType::Int32> {};
template <>
struct Kind<uint32_t> : Plain<FieldType::UInt32> {};
template <>
struct Kind<double> : Plain<FieldType::Real> {};
// Every length of Str and CStr maps to the same FieldType; the length reaches the FieldDef only
// through sizeof(T) in field().
template <size_t N>
struct Kind<Str<N>> : Plain<FieldType::Str> {};
template <size_t N>
struct Kind<CStr<N>> : Plain<FieldType::CStr> {};
template <>
struct Kind<DateField> : Plain<FieldType::Date> {};
template <>
struct Kind<TimeField> : Plain<FieldType::Time> {};
// Decimals carry their template arguments into the FieldDef: a DecimalField<11, 2> member becomes
// type Decimal with precision 11 and scale 2.
template <int P, int S>
struct Kind<DecimalField<P, S>> {
  static constexpr FieldType type = FieldType::Decimal;
  static constexpr uint8_t precision = P, scale = S;
};

// Builds one FieldDef from a member's declared type and byte offset, with the member's sizeof as
// its size, so storage sees the struct's own layout. For example, a uint16_t member at offset 8
// gives UInt16, offset 8, size 2, precision 0 and scale 0.
template <class T>
FieldDef field(const char* name, size_t offset) {
  return FieldDef{name,      Kind<T>::type,      static_cast<uint32_t>(offset),
                  sizeof(T), Kind<T>::precision, Kind<T>::scale};
}

// Turn a label's field list into its FieldDefs (with R the record struct), or into the field
// numbers that its keys name.
#define TARNUVO_FIELD_DEF(name, ...) field<decltype(R::name)>(#name, offsetof(R, name)),
// Inside an enum, the same field list yields one enumerator per field in list order, starting at
// 0. That number is the position of the field's FieldDef built from the same list, and key
// components use these numbers as field indexes.
#define TARNUVO_FIELD_INDEX(name, ...) name,

// Packs a table definition with sizeof(R) as its record size; fields, keys and BLOBs may be given
// with or without a prefix and are prefixed afterwards.
template <class R>
FileDef file(const char* label, const char* prefix, const char* physical_name,
             const char* description, std::vector<FieldDef> fields,
             std::vector<storage::KeyDef> keys, std::vector<storage::BlobDef> blobs = {}) {
  FileDef f{label,           prefix,          physical_name,
            description,     sizeof(R),       std::move(fields),
            std::move(keys), std::move(blobs)};
  // Turns bare names such as Supplier_Name_Key into SUP:Supplier_Name_Key, the form under which
  // other code looks keys and fields up by name.
  set_prefix(f);
  return f;
}

// An alias: the aliased file's physical name, keys and BLOBs under the alias's prefix, and the
// fields of its own list (R the alias's record struct).
template <class R>
FileDef alias(const FileDef& aliased, const char* label, const char* prefix,
              std::vector<FieldDef> fields) {
  // Sharing physical_name puts the alias on the aliased table's storage. Keys and BLOBs are
  // copied, then renamed by set_prefix, so PRO:Product_ID_Key appears as APRO:Product_ID_Key while
  // the aliased FileDef keeps its own names. The description reads, for example, alias of
  // Products.
  FileDef f{label,
            prefix,
            aliased.physical_name,
            "alias of " + aliased.label,
            sizeof(R),
            std::move(fields),
            aliased.keys,
            aliased.blobs};
  set_prefix(f);
  return f;
}

// --- The data files ----------------------------------------------------------------------------

namespace cus {
// Each table's enumerators live in a namespace of their own because many tables share field names
// such as ID and Name; sup::ID and cus::ID are each a position in their own table's list.
enum : uint16_t { TARNUVO_CUSTOMERS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// The ID key is the primary, unique, autonumbered one. The searching key chains nine fields, each
// passed through up().
FileDef customers() {
  using R = Customers_Record;
  return file<R>(
      "Customers", "CUS", "Customers", "customers", {TARNUVO_CUSTOMERS_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Customer_ID_Key", {down(cus::ID)},
           kPrimary | kUnique | kNocase | kOptional | kAutonumber),
       key("Customer_Name_Key", {up(cus::Name)}, kNocase | kOptional),
       key("Customer_TAXID_Key", {up(cus::TAX_ID)}, kNocase | kOptional),
       key("Customer_Address_Key", {up(cus::Address)}, kNocase | kOptional),
       key("Customer_Searching_Key",
           {up(cus::Name), up(cus::ID), up(cus::TAX_ID), up(cus::Address), up(cus::Email),
            up(cus::Site), up(cus::Phone), up(cus::Phone2), up(cus::Fax)},
           kNocase | kOptional)},
      {blob("PICTURE")});
}

namespace ship {
enum : uint16_t { TARNUVO_SHIPPING_ADDRESS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Per the relations in Tables, a shipping address and a directory row hold their customer's CUS:ID
// in their ID field. Their ID keys are therefore neither primary nor unique.
FileDef shipping_address() {
  using R = Shipping_Address_Record;
  return file<R>("Shipping_Address", "SHIP", "Shipping Address", "shipping addresses of a customer",
                 {TARNUVO_SHIPPING_ADDRESS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Shipping_Address_ID_Key", {up(ship::ID)}, kOptional)});
}

namespace dire {
enum : uint16_t { TARNUVO_DIRECTORY_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef directory() {
  using R = Directory_Record;
  return file<R>("Directory", "DIRE", "Directory", "contacts of a customer",
                 {TARNUVO_DIRECTORY_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("ID_Customers_Key", {down(dire::ID)}, kOptional)});
}

namespace sup {
enum : uint16_t { TARNUVO_SUPPLIERS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Unlike the customers' TAX_ID key, the suppliers' TAX_ID key carries kUnique. The searching key
// chains thirteen fields, adding ADDRESS2, CITY, STATE and ZIP to the customers' set.
FileDef suppliers() {
  using R = Suppliers_Record;
  return file<R>(
      "Suppliers", "SUP", "Suppliers", "suppliers", {TARNUVO_SUPPLIERS_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Supplier_ID_Key", {down(sup::ID)},
           kPrimary | kUnique | kNocase | kOptional | kAutonumber),
       key("Supplier_Name_Key", {up(sup::Name)}, kNocase | kOptional),
       key("Supplier_TAXID_Key", {up(sup::TAX_ID)}, kUnique | kNocase | kOptional),
       key("Supplier_Addres_Key", {up(sup::Address)}, kNocase | kOptional),
       key("Supplier_Searching_Key",
           {up(sup::Name), up(sup::ID), up(sup::TAX_ID), up(sup::Address), up(sup::ADDRESS2),
            up(sup::CITY), up(sup::STATE), up(sup::ZIP), up(sup::Email), up(sup::Site),
            up(sup::Phone), up(sup::Phone2), up(sup::Fax)},
           kNocase | kOptional)},
      {blob("PICTURE")});
}

namespace prorep {
enum : uint16_t { TARNUVO_PROJECT_REPORTS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// PROREP:ID holds the owning supplier's SUP:ID, per the Suppliers_to_Project_Reports relation.
// This duplicate key groups one supplier's report rows.
FileDef project_reports() {
  using R = Project_Reports_Record;
  return file<R>("Project_Reports", "PROREP", "Project Reports",
                 "project report layouts of a supplier",
                 {TARNUVO_PROJECT_REPORTS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Project_Reports_Supplier_ID_key", {up(prorep::ID)}, kOptional)});
}

namespace pro {
enum : uint16_t { TARNUVO_PRODUCTS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef products() {
  using R = Products_Record;
  return file<R>(
      "Products", "PRO", "Products", "products and kit products",
      {TARNUVO_PRODUCTS_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Product_ID_Key", {down(pro::Product_ID)}, kPrimary | kUnique | kOptional | kAutonumber),
       key("Product_Product_Code_Key", {up(pro::Product_Code)}, kOptional)});
}

namespace kit {
enum : uint16_t { TARNUVO_KITDETAILS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Of the three keys, PRODUCT_ID_KEY is the one the Products relation uses, and it is also the one
// Tables registers under another name.
FileDef kitdetails() {
  using R = KitDetails_Record;
  return file<R>("KitDetails", "KIT", "Kit Details", "component lines of kit products",
                 {TARNUVO_KITDETAILS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Kit_Product_Code_Key", {up(kit::Kit_Product_Code)}, kOptional),
                  key("PRODUCT_ID_KEY", {up(kit::PRODUCT_ID)}, kOptional),
                  key("Product_Product_Code_Key", {up(kit::PRODUCT_CODE)}, kOptional)});
}

namespace pic {
enum : uint16_t { TARNUVO_PICTURES_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef pictures() {
  using R = Pictures_Record;
  return file<R>(
      "Pictures", "PIC", "Product Pictures", "product pictures",
      {TARNUVO_PICTURES_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Picture_ID_Key", {up(pic::Picture_ID)}, kPrimary | kUnique | kOptional | kAutonumber),
       key("Product_ID_Pictures_Key", {up(pic::Product_ID)}, kOptional)},
      {blob("PICTURE")});
}

namespace uni {
enum : uint16_t { TARNUVO_UNITS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Units_Key is unique but not primary. Currency and payment methods below instead make their code
// the primary key, with no autonumber.
FileDef units() {
  using R = Units_Record;
  return file<R>("Units", "UNI", "Units", "units of measure",
                 {TARNUVO_UNITS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Units_Key", {up(uni::Unit)}, kUnique | kOptional)});
}

namespace term {
enum : uint16_t { TARNUVO_TERMS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef terms() {
  using R = Terms_Record;
  return file<R>("Terms", "TERM", "Terms", "terms texts", {TARNUVO_TERMS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Terms_Key", {up(term::Term)}, kOptional)});
}

namespace cur {
enum : uint16_t { TARNUVO_CURRENCY_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef currency() {
  using R = Currency_Record;
  return file<R>("Currency", "CUR", "Currency", "currency codes",
                 {TARNUVO_CURRENCY_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Currency_Key", {up(cur::Currency)}, kPrimary | kUnique | kOptional)});
}

namespace pme {
enum : uint16_t { TARNUVO_PAYMENT_METHODS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef payment_methods() {
  using R = Payment_Methods_Record;
  return file<R>("Payment_Methods", "PME", "Payment Methods", "payment methods",
                 {TARNUVO_PAYMENT_METHODS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Payment_Methods_Key", {up(pme::METHOD)}, kPrimary | kUnique | kOptional)});
}

namespace qrep {
enum : uint16_t { TARNUVO_QUOTATIONS_REPORTS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef quotations_reports() {
  using R = Quotations_Reports_Record;
  return file<R>("Quotations_Reports", "QREP", "Quotations Reports", "quotation report themes",
                 {TARNUVO_QUOTATIONS_REPORTS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Quotations_Reports_ID_Key", {up(qrep::ID)},
                      kPrimary | kUnique | kOptional | kAutonumber)});
}

namespace sie_j {
enum : uint16_t { TARNUVO_SIE_JOB_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef sie_job() {
  using R = SIE_Job_Record;
  // set_prefix renames only fields, keys and BLOBs, so the label SIE::Job keeps its colons. Only
  // this table's primary key lacks kOptional. ProcNameKey is unique per procedure and job name,
  // ignoring case. ProcUsedKey follows the procedure name with last-used date and time, both
  // through down().
  return file<R>(
      "SIE::Job", "SIE_J", "SIE_Job", "[Super Import-Export] Job Header",
      {TARNUVO_SIE_JOB_FIELDS(TARNUVO_FIELD_DEF)},
      {key("PrimaryKey", {up(sie_j::SYSID)}, kPrimary | kUnique | kAutonumber),
       key("ProcNameKey", {up(sie_j::PROCEDURENAME), up(sie_j::JOBNAME)},
           kUnique | kNocase | kOptional),
       key("ProcUsedKey",
           {up(sie_j::PROCEDURENAME), down(sie_j::LASTUSEDDATE), down(sie_j::LASTUSEDTIME)},
           kNocase | kOptional)});
}

namespace sie_jf {
enum : uint16_t { TARNUVO_SIE_JOBFIELD_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef sie_jobfield() {
  using R = SIE_JobField_Record;
  // The job detail's only BLOB is a memo named UserExpression, with 1000 as memo()'s max_size.
  // JobKey holds SIE_J:SYSID values, per the relation in Tables.
  return file<R>("SIE::JobField", "SIE_JF", "SIE_JobF", "[Super Import-Export] Job Detail",
                 {TARNUVO_SIE_JOBFIELD_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("PrimaryKey", {up(sie_jf::SYSID)}, kPrimary | kUnique | kAutonumber),
                  key("JobKey", {up(sie_jf::JOBSYSID)}, kNocase)},
                 {memo("UserExpression", 1000)});
}

namespace quo {
enum : uint16_t { TARNUVO_QUOTES_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Quotes reuse the customers' key names such as Customer_Name_Key, which set_prefix turns into
// QUO: names distinct from the CUS: ones. Quote_Number_Key is the primary autonumbered key.
FileDef quotes() {
  using R = Quotes_Record;
  return file<R>(
      "Quotes", "QUO", "Quotes", "quotation headers", {TARNUVO_QUOTES_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Customer_Name_Key", {up(quo::Name)}, kNocase | kOptional),
       key("Customer_TAXID_Key", {up(quo::TAX_ID)}, kNocase | kOptional),
       key("Customer_Address_Key", {up(quo::Address)}, kNocase | kOptional),
       key("Customer_Searching_Key",
           {up(quo::Name), up(quo::Customer_ID), up(quo::TAX_ID), up(quo::Address),
            up(quo::Address2), up(quo::City), up(quo::State), up(quo::ZIP), up(quo::Email),
            up(quo::SITE), up(quo::Phone), up(quo::PHONE2), up(quo::FAX)},
           kNocase | kOptional),
       key("Quote_Number_Key", {down(quo::Quote_Number)},
           kPrimary | kUnique | kOptional | kAutonumber),
       key("Quotes_Invoice_Number_Key", {down(quo::Invoice_Number)}, kOptional),
       key("Quotes_Project_Number_Key", {down(quo::PROJECT_NUMBER)}, kOptional)},
      {blob("PICTURE")});
}

namespace qdet {
enum : uint16_t { TARNUVO_QUOTE_DETAILS_FIELDS(TARNUVO_FIELD_INDEX) };
}
// Lines are grouped under their quote through a duplicate Quote_Number key, while each line has
// its own autonumbered transaction ID as primary key.
FileDef quote_details() {
  using R = Quote_Details_Record;
  return file<R>("Quote_Details", "QDET", "Quote Details", "quotation lines",
                 {TARNUVO_QUOTE_DETAILS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Quote_Number_Key", {up(qdet::Quote_Number)}, kOptional),
                  key("Quote_Detail_Transaction_ID_Key", {down(qdet::Quote_Detail_Transaction_ID)},
                      kPrimary | kUnique | kOptional | kAutonumber)});
}

namespace in {
enum : uint16_t { TARNUVO_INVOICES_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef invoices() {
  using R = Invoices_Record;
  return file<R>("Invoices", "IN", "Invoices", "invoice headers",
                 {TARNUVO_INVOICES_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Customer_Name_Key", {up(in::Name)}, kNocase | kOptional),
                  key("Invoice_Project_Key", {down(in::PROJECT_NUMBER)}, kOptional),
                  key("Customer_TAXID_Key", {up(in::TAX_ID)}, kNocase | kOptional),
                  key("Customer_Addres_Key", {up(in::Address)}, kNocase | kOptional),
                  key("Customer_Searching_Key",
                      {up(in::Name), up(in::Customer_ID), up(in::TAX_ID), up(in::Address),
                       up(in::ADDRESS2), up(in::CITY), up(in::STATE), up(in::ZIP), up(in::EMAIL),
                       up(in::SITE), up(in::PHONE), up(in::PHONE2), up(in::FAX)},
                      kNocase | kOptional),
                  key("Invoice_Number_Key", {down(in::Invoice_Number)},
                      kPrimary | kUnique | kOptional | kAutonumber)},
                 {blob("PICTURE")});
}

namespace ind {
enum : uint16_t { TARNUVO_INVOICES_DETAIL_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef invoices_detail() {
  using R = Invoices_Detail_Record;
  return file<R>(
      "Invoices_Detail", "IND", "Invoices Details", "invoice lines",
      {TARNUVO_INVOICES_DETAIL_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Invoice_Number_Key", {up(ind::Invoice_Number)}, kOptional),
       key("Invoice_Detail_Transaction_ID_Key", {down(ind::Invoice_Detail_Transaction_ID)},
           kPrimary | kUnique | kOptional | kAutonumber)});
}

namespace pay {
enum : uint16_t { TARNUVO_PAYMENTS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef payments() {
  using R = Payments_Record;
  return file<R>(
      "Payments", "PAY", "Payments", "payments of invoices",
      {TARNUVO_PAYMENTS_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Payment_ID_Key", {down(pay::Payment_ID)}, kPrimary | kUnique | kOptional | kAutonumber),
       key("Invoice_Number_Payment_Method_Key", {up(pay::Invoice_Number)}, kOptional)});
}

namespace proj {
enum : uint16_t { TARNUVO_PROJECTS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef projects() {
  using R = Projects_Record;
  return file<R>("Projects", "PROJ", "Projects", "sales projects",
                 {TARNUVO_PROJECTS_FIELDS(TARNUVO_FIELD_DEF)},
                 {key("Project_Number_Key", {down(proj::Project_Number)},
                      kPrimary | kUnique | kOptional | kAutonumber)});
}

namespace step {
enum : uint16_t { TARNUVO_STEPS_FIELDS(TARNUVO_FIELD_INDEX) };
}
FileDef steps() {
  using R = Steps_Record;
  return file<R>(
      "Steps", "STEP", "Steps", "dated steps of a project",
      {TARNUVO_STEPS_FIELDS(TARNUVO_FIELD_DEF)},
      {key("Steps_Project_Number_Key", {up(step::Project_Number)}, kOptional),
       key("Steps_ID_Key", {down(step::Step_ID)}, kPrimary | kUnique | kOptional | kAutonumber)});
}

// Each alias receives the FileDef already stored in Tables::files, so the keys it copies have
// already been through the aliased table's own prefixing.
FileDef alias_products(const FileDef& products) {
  using R = ALIAS_Products_Record;
  return alias<R>(products, "ALIAS_Products", "APRO",
                  {TARNUVO_ALIAS_PRODUCTS_FIELDS(TARNUVO_FIELD_DEF)});
}

FileDef alias_pictures(const FileDef& pictures) {
  using R = Alias_Pictures_Record;
  return alias<R>(pictures, "Alias_Pictures", "A_PIC",
                  {TARNUVO_ALIAS_PICTURES_FIELDS(TARNUVO_FIELD_DEF)});
}

FileDef alias_quote_details(const FileDef& quote_details) {
  using R = ALIAS_Quote_Details_Record;
  return alias<R>(quote_details, "ALIAS_Quote_Details", "A_QDET",
                  {TARNUVO_ALIAS_QUOTE_DETAILS_FIELDS(TARNUVO_FIELD_DEF)});
}

#undef TARNUVO_FIELD_DEF
#undef TARNUVO_FIELD_INDEX

// --- What the managers need beyond the layout ------------------------------------------------

// A range check, message 18 with "low .. high".
data::FieldCheck range(const char* field, int low, int high) {
  // For example, range("CUS:Discount", 0, 100) gives bounds 0.0 and 100.0, the text 0 .. 100, and
  // a final flag of false. std::to_string keeps the text integral while the bounds are doubles.
  return {field, static_cast<double>(low), static_cast<double>(high),
          std::to_string(low) + " .. " + std::to_string(high), false};
}

// A new import job records when it was made.
void prime_sie_job(unsigned char* record) {
  // Runs as the label's prime hook on the raw record buffer. memcpy writes each int32 value at its
  // struct offset without casting the byte buffer to an int32_t pointer.
  const int32_t date = today();
  const int32_t time = clock_time();
  std::memcpy(record + offsetof(SIE_Job_Record, CREATEDDATE), &date, sizeof date);
  std::memcpy(record + offsetof(SIE_Job_Record, CREATEDTIME), &time, sizeof time);
}

// The thread's buffer of a label, as the managers address it.
#define TARNUVO_BUFFER(prefix) \
  []() -> unsigned char* { return reinterpret_cast<unsigned char*>(&prefix); }

// Holds every table definition, its LabelDef and the relations; it is built once by tables() and
// only read afterwards.
struct Tables {
  std::vector<FileDef> files;  // one per label, in label order; never grows after construction
  // labels[i].file points at files[i], because add pushes one entry onto each vector together.
  std::vector<data::LabelDef> labels;
  std::vector<data::RelationDef> relations;

  Tables();
  data::LabelDef& add(FileDef def, unsigned char* (*buffer)(), std::string alias_of = {});
};

// Must be at least the number of add calls in the constructor, which is 25. A reallocation would
// leave every LabelDef::file, and the pro, qdet and pic references below, dangling.
constexpr size_t kLabels = 25;

// Returns the new LabelDef by reference so the constructor can set its checks, key names and
// hooks. alias_of stays empty for a plain table and holds the aliased label for an alias.
data::LabelDef& Tables::add(FileDef def, unsigned char* (*buffer)(), std::string alias_of) {
  files.push_back(std::move(def));
  data::LabelDef& l = labels.emplace_back();
  l.file = &files.back();
  l.alias_of = std::move(alias_of);
  l.buffer = buffer;
  return l;
}

Tables::Tables() {
  files.reserve(kLabels);  // the LabelDefs point into it
  labels.reserve(kLabels);

  // TARNUVO_BUFFER expands to a captureless lambda, which converts to the function pointer add
  // takes; it returns the address of the buffer object named by the prefix. l is reused for each
  // label that needs more than the defaults.
  data::LabelDef* l = &add(customers(), TARNUVO_BUFFER(CUS));
  l->error_file_text = "Customers [Customers]";
  l->checks = {range("CUS:Discount", 0, 100), range("CUS:Credit", 0, 365)};

  // The products, quote details and pictures definitions are kept by reference for the aliases
  // added at the end. They stay valid because files never reallocates.
  const FileDef& pro = *add(products(), TARNUVO_BUFFER(PRO)).file;

  // KitDetails gets an explicit key name list. Every key keeps its prefixed name except
  // KIT:PRODUCT_ID_KEY, which set_prefix made from PRODUCT_ID_KEY.
  l = &add(kitdetails(), TARNUVO_BUFFER(KIT));
  // The relation to Products registers its key under a name of its own.
  for (const auto& k : l->file->keys)
    l->key_names.push_back(k.name == "KIT:PRODUCT_ID_KEY" ? "Relationship Key" : k.name);

  l = &add(quotes(), TARNUVO_BUFFER(QUO));
  l->error_file_text = "Quotes [Quotes]";
  l->checks = {range("QUO:Credit", 0, 365), range("QUO:Discount", 0, 100)};
  // Cloning a quotation and converting it into an invoice each write quotations, invoices and
  // their lines in one transaction: one connection per thread serves both groups (no cascade).
  l->transaction_with = {"Invoices"};

  const FileDef& qdet = *add(quote_details(), TARNUVO_BUFFER(QDET)).file;
  const FileDef& pic = *add(pictures(), TARNUVO_BUFFER(PIC)).file;
  add(units(), TARNUVO_BUFFER(UNI));
  add(terms(), TARNUVO_BUFFER(TERM));
  add(shipping_address(), TARNUVO_BUFFER(SHIP));

  l = &add(sie_job(), TARNUVO_BUFFER(SIE_J));
  l->error_file_text = "[Super Import-Export] Job Header [SIE::Job]";
  // The format check spells its two choices as the text 'CSV/Basic','XML', with bounds 0 and 1 and
  // its flag true, where range() leaves the flag false.
  l->checks = {{"SIE_J:Format", 0, 1, "'CSV/Basic','XML'", true}};
  l->prime = prime_sie_job;

  l = &add(sie_jobfield(), TARNUVO_BUFFER(SIE_JF));
  l->error_file_text = "[Super Import-Export] Job Detail [SIE::JobField]";

  l = &add(invoices(), TARNUVO_BUFFER(IN));
  l->error_file_text = "Invoices [Invoices]";
  l->checks = {range("IN:Credit", 0, 365), range("IN:Discount", 0, 100)};

  add(invoices_detail(), TARNUVO_BUFFER(IND));

  // Suppliers get the same discount and credit ranges as customers, quotes and invoices: 0 to 100
  // and 0 to 365.
  l = &add(suppliers(), TARNUVO_BUFFER(SUP));
  l->error_file_text = "Suppliers [Suppliers]";
  l->checks = {range("SUP:Discount", 0, 100), range("SUP:Credit", 0, 365)};

  add(payments(), TARNUVO_BUFFER(PAY));
  add(payment_methods(), TARNUVO_BUFFER(PME));
  add(projects(), TARNUVO_BUFFER(PROJ));
  add(steps(), TARNUVO_BUFFER(STEP));
  add(project_reports(), TARNUVO_BUFFER(PROREP));
  add(currency(), TARNUVO_BUFFER(CUR));
  add(quotations_reports(), TARNUVO_BUFFER(QREP));
  add(directory(), TARNUVO_BUFFER(DIRE));
  // The aliases come last, after the tables they copy. Each has the aliased label (Products,
  // Pictures or Quote_Details) as its alias_of.
  add(alias_products(pro), TARNUVO_BUFFER(APRO), pro.label);
  add(alias_pictures(pic), TARNUVO_BUFFER(A_PIC), pic.label);
  add(alias_quote_details(qdet), TARNUVO_BUFFER(A_QDET), qdet.label);

  // Declared by the parent; update and delete both cascade.
  relations = {
      {"Customers_to_Shipping_Address",
       "Customers",
       "Shipping_Address",
       "SHIP:Shipping_Address_ID_Key",
       {{"CUS:ID", "SHIP:ID"}}},
      {"Customers_to_Directory",
       "Customers",
       "Directory",
       "DIRE:ID_Customers_Key",
       {{"CUS:ID", "DIRE:ID"}}},
      {"Suppliers_to_Project_Reports",
       "Suppliers",
       "Project_Reports",
       "PROREP:Project_Reports_Supplier_ID_key",
       {{"SUP:ID", "PROREP:ID"}}},
      {"Products_to_KitDetails",
       "Products",
       "KitDetails",
       "KIT:PRODUCT_ID_KEY",
       {{"PRO:Product_ID", "KIT:PRODUCT_ID"}}},
      {"Products_to_Pictures",
       "Products",
       "Pictures",
       "PIC:Product_ID_Pictures_Key",
       {{"PRO:Product_ID", "PIC:Product_ID"}}},
      {"Quotes_to_Quote_Details",
       "Quotes",
       "Quote_Details",
       "QDET:Quote_Number_Key",
       {{"QUO:Quote_Number", "QDET:Quote_Number"}}},
      {"Invoices_to_Invoices_Detail",
       "Invoices",
       "Invoices_Detail",
       "IND:Invoice_Number_Key",
       {{"IN:Invoice_Number", "IND:Invoice_Number"}}},
      {"Invoices_to_Payments",
       "Invoices",
       "Payments",
       "PAY:Invoice_Number_Payment_Method_Key",
       {{"IN:Invoice_Number", "PAY:Invoice_Number"}}},
      {"Projects_to_Steps",
       "Projects",
       "Steps",
       "STEP:Steps_Project_Number_Key",
       {{"PROJ:Project_Number", "STEP:Project_Number"}}},
      {"SIE_Job_to_SIE_JobField",
       "SIE::Job",
       "SIE::JobField",
       "SIE_JF:JobKey",
       {{"SIE_J:SYSID", "SIE_JF:JOBSYSID"}}},
  };
}

#undef TARNUVO_BUFFER

// The function-local static is built on the first call, and only once even when first calls run
// concurrently. labels(), relations() and find_label all read it.
const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

// labels() and relations() return references into the single static Tables, which stay valid for
// the rest of the program.
const std::vector<data::LabelDef>& labels() { return tables().labels; }

const std::vector<data::RelationDef>& relations() { return tables().relations; }

// A linear search over every label with same_name, returning the first match. For example,
// suppliers finds the Suppliers label and alias_products finds ALIAS_Products, while a name that
// differs in length or letters gives nullptr.
const data::LabelDef* find_label(std::string_view label) {
  for (const auto& l : tables().labels)
    if (same_name(l.file->label, label)) return &l;
  return nullptr;
}

}  // namespace tarnuvo::dictionary
