// The form of one quotation or invoice: the header on its tabs, the lines with their totals,
// the assisted insert of products, discount lines, the customer and project lookups.
//
// Both documents behave alike; what differs is named in one place per side: the names of their
// files, keys, procedures and of the header's fields the form reads and writes, with the side's
// own rules (DocumentNames, a table), the window's controls (DocumentControls, declared by the
// side) and what a line of the side is (the pure virtual members of DocumentForm). The header's
// fields are read and written by name through the field bindings, exactly (integers as integers,
// amounts as decimals). quotes/form.cpp and invoices/form.cpp hold only those differences.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/ui/drop_insert.h"
#include "platform/ui/form.h"
#include "platform/ui/list_browser.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales {

// The names of what a document form works on, and the side's rules it calls.
struct DocumentNames {
  const char* procedure;      // the form's procedure: its window, formats and history
  const char* title;          // the window's title
  const char* header_file;    // the documents
  const char* lines_file;     // their lines
  const char* scan_file;      // the lines as the totals pass reads them (an alias, or the lines)
  const char* contacts_file;  // the customer's contacts for a drop-down (one of `others`);
                              // nullptr: none
  std::vector<const char*> others;  // every other file the form opens, in order
  const char* number_key;           // the documents by number
  const char* lines_key;            // the lines by document number
  // The header's fields the form reads and writes itself (the window binds every field).
  const char* number_field;         // the document's number
  const char* customer_field;       // its customer's number
  const char* project_field;        // its project's number
  const char* discount_field;       // its discount, checked when accepted
  const char* subtotal_field;       // its stored subtotal
  const char* shipping_field;       // the text the shipping drop-down's choice goes into
  const char* term_field;           // the text the terms drop-down's choice goes into
  const char* line_number_field;    // a line's document number
  const char* line_subtotal_field;  // named when a discount line's amount does not fit
  const char* add_products;         // the add-product procedure
  const char* line_form;            // the form of one line
  // The side's rules on the thread's buffers: the customer (CUS) into the header, the header's
  // customer fields emptied; tax and total from the stored subtotal, all three from the lines
  // of document `number`; the number the add-product dialog writes its lines under; the
  // general discount line's item.
  void (*copy_customer)();
  void (*clear_customer)();
  bool (*tax_and_total)();
  bool (*totals)(data::FileManager& lines, int32_t number, int* count);
  int32_t& (*adding_to)();
  std::string (*general_discount_item)(int32_t number);
  // After a customer or project lookup every field is shown again (invoices), or only those
  // that changed (quotations).
  bool redisplay_all_after_lookup;
};

// The controls of a document's window, as the side declares them (0: none).
struct DocumentControls {
  int number = 0, date = 0, project = 0, project_lookup = 0, customer = 0, customer_lookup = 0,
      discount = 0, contact = 0, ship_combo = 0, ship_text = 0, term_combo = 0, term_text = 0,
      assisted = 0, discount_button = 0, line_list = 0, line_insert = 0, line_change = 0,
      line_delete = 0, currency_combo = 0, ok = 0, cancel = 0;
  std::vector<std::pair<int, const char*>> fields;  // bound to the header, in this order
  std::vector<std::pair<int, const char*>> totals;  // computed: shown, never read back
  std::vector<int> no_history;                      // bound fields without Ctrl+H
  std::vector<std::tuple<int, int, const char*>> date_pickers;  // button, entry, field
  std::vector<int> view_read_only, view_disabled;               // when only viewed
};

class DocumentForm : public ui::FormWindow {
 public:
  DocumentForm(const DocumentNames& names, ui::Window& window, data::RelationManager& primary);

  data::FileManager* Lines = nullptr;
  data::FileManager* LinesScan = nullptr;
  data::FileManager* CustomersFile = nullptr;
  data::FileManager* ProjectsFile = nullptr;
  data::FileManager* ContactsFile = nullptr;
  data::FileManager* ShippingFile = nullptr;
  ui::ListBrowser* LineList = nullptr;
  ui::DropInsertList* TermDrop = nullptr;
  ui::DropInsertList* CurrencyDrop = nullptr;
  DocumentControls Controls;
  std::string ShipChoice, TermChoice;

  // The number the document's lines are stored under: the stored one, until a changed number
  // is written (the lines follow it then, through the cascade).
  int32_t LinesNumber() const { return stored_number_; }

  data::Level InitLists() override;
  void InitOpened() override;
  // Tax and total follow whenever the screen values are taken.
  bool Update() override;
  void Reset(bool force) override;
  uint8_t RunCalledProcedure(int number, uint8_t request) override;
  data::Level TakeCompleted() override;
  data::Level HandleCloseRequest() override;
  data::Level HandleAccepted() override;

  // A line image made one of this document's lines (the list's range).
  void LinkLine(unsigned char* record) const;

  // --- What differs beyond the table: the side's lines ---------------------------------------
  // The thread's new line (cleared) made a line of document `number`.
  virtual void PrimeNewLine(int32_t number) = 0;
  virtual void AddLineColumns(ui::ListBrowser& list) = 0;
  // What the discount asks of a line of the list.
  struct LineFacts {
    bool discount = false;
    std::string item;
    Money subtotal;
  };
  virtual LineFacts LineOf(const std::string& image) const = 0;
  // A discount line of the document in the lines' buffer (cleared).
  virtual void StoreDiscountLine(const std::string& item, const Money& amount) = 0;

 private:
  // The header's fields of the table, on the thread's buffer.
  int32_t Number() const;
  void SetNumber(int32_t number);
  int32_t Customer() const;
  void SetCustomer(int32_t id);
  int32_t Project() const;
  void SetProject(int32_t number);
  DiscountPercent Discount() const;
  Money SubTotal() const;
  // A drop-down's choice into the header's text field shown by `control`.
  void TakeChoice(const std::string& choice, std::string& last, const ui::Binding& field,
                  int control);

  void DisplayTotals();
  void RecomputeTotals();
  void LinesWritten(bool show_written);
  void StoreTotalsOfStoredDocument();
  void CopyCustomer();
  data::Level TakeCustomerNumber();
  data::Level LookUpCustomer();
  void LoadCustomerCombos();
  data::Level TakeProjectNumber();
  data::Level LookUpProject();
  data::Level AddProducts();
  data::Level AddDiscount();

  const DocumentNames& names_;
  ui::Binding number_, customer_, project_, discount_, subtotal_, shipping_, term_;
  int32_t stored_number_ = 0;
  int32_t copied_customer_ = 0;
  int line_count_ = -1;
  bool totals_fit_ = true;  // the last totals pass stored its results
  std::string last_ship_, last_term_;
};

// Opens the form of one document on its caller's thread: the request in Request_Code, the
// answer in Response_Code (cancelled when a file is missing). `declare` declares the window's
// controls; `make` makes the side's form on it.
void run_document_form(const DocumentNames& names,
                       void (*declare)(ui::Window& w, DocumentControls& controls),
                       std::unique_ptr<DocumentForm> (*make)(ui::Window& w,
                                                             data::RelationManager& primary));

}  // namespace tarnuvo::sales
