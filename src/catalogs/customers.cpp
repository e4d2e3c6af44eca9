/*
 * Implements the four customer window procedures and registers them by name. Customers pairs a
 * CustomersWindow manager with two browsers: the customer list, and a contact list whose key range
 * is the highlighted customer's ID. Follow keeps the contact list and a contact card in step after
 * every event. UpdateCustomers builds a CustomerForm with two embedded browsers showing the
 * current CUS record's shipping addresses and contacts; both are ranged on CUS.ID and edited
 * through called procedures 1 and 2. Update_Shipping_Address and Update_Directory run a ChildForm
 * that remembers the link field primed by its caller and writes it back, so a new child record
 * keeps its customer.
 */
#include "catalogs/customers.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogs/customer_rules.h"
#include "catalogs/list_window.h"
#include "catalogs/procedures.h"
#include "dictionary/globals.h"
#include "dictionary/records.h"
#include "platform/data/record_text.h"
#include "platform/shell/shell.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"
#include "platform/ui/list_browser.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window_manager.h"

namespace tarnuvo::catalogs {
namespace {

using data::Level;

// A record image of a list row as its record struct.
template <typename Record>
Record record_of(const std::string& image) {
  // The record is zero-initialised first, so an image shorter than the struct leaves the remaining
  // fields zero, and a longer one is cut to sizeof(Record).
  Record r{};
  std::memcpy(&r, image.data(), std::min(image.size(), sizeof(Record)));
  return r;
}

// Writes `id` into the int32 link field at `offset` of a cleared record image (a list's range).
void put_id(unsigned char* record, size_t offset, int32_t id) {
  // memcpy writes the value without a typed store, so the offset inside the byte buffer need not
  // be aligned for int32.
  std::memcpy(record + offset, &id, sizeof id);
}

// ------------------------------------------------------------------------------------------
// Customers: the list, the contacts of the highlighted customer and their card.

class CustomersWindow : public ListWindow {
 public:
  explicit CustomersWindow(ui::Window& window) : ListWindow(window, "Customers") {}

  // Customers() sets this before Run. InitLists and Follow dereference it with no null check.
  ui::ListBrowser* ContactList = nullptr;
  int CardControl = 0;
  int MailButton = 0;
  int ClipboardButton = 0;
  // The text the card control shows through the binding made in Customers(). Only Follow rewrites
  // it.
  std::string Card;

  // Besides the base work, this also disables the select button outside a lookup and initialises
  // the contact list.
  Level InitLists() override {
    Level l = List->Init();
    if (l != Level::Benign) return l;
    const bool lookup = List->lookup();
    if (window().valid(SelectButton)) {
      window().at(SelectButton).hidden = !lookup;
      window().at(SelectButton).disabled = !lookup;
    }
    // The contact list only shows: it is never the lookup's list nor a view's, so a double
    // click on a contact chooses no customer.
    const uint8_t request = Request;
    // Request is zeroed only around the contact list's Init and then restored, so the customer
    // list keeps the caller's request (for example a select).
    Request = 0;
    l = ContactList->Init();
    Request = request;
    // The last customer is forgotten, so the first Follow resets the contact list from the top.
    last_customer_ = -1;
    Follow();
    return l;
  }

  Level TakeEvent() override {
    Level l = WindowManagerClass::TakeEvent();
    // Follow runs after every event below Fatal. Moving the highlight in the customer list
    // therefore refills the contacts and redraws the card at once.
    if (l != Level::Fatal) Follow();
    return l;
  }

  uint8_t RunCalledProcedure(int number, uint8_t request) override {
    uint8_t response = WindowManagerClass::RunCalledProcedure(number, request);
    // The form may have changed the customer's contacts.
    last_customer_ = -1;
    return response;
  }

  Level HandleAccepted() override {
    const int control = event().control;
    // Control 0 means nothing was accepted. Returning early keeps it from matching a button id
    // that was never set and is still 0.
    if (control == 0) return Level::Benign;
    if (CloseAccepted()) return Level::Notify;
    if (control == MailButton) {
      Mail();
      return Level::Notify;
    }
    if (control == ClipboardButton) {
      Clip();
      return Level::Notify;
    }
    return Level::Benign;
  }

  // The customer number the contact list is limited to: the highlighted customer's.
  int32_t CurrentCustomerId() const {
    // This gives 0 when no customer is listed, so the contact range then starts at customer ID 0.
    if (List == nullptr || List->view().empty()) return 0;
    return record_of<Customers_Record>(List->view().image(List->view().selected())).ID;
  }

 private:
  // Keeps the contact list on the highlighted customer and the card on the highlighted contact.
  void Follow() {
    // The row id of the view is used to notice a change of customer. The contact range itself
    // reads the record's ID through CurrentCustomerId.
    const int64_t customer = List->view().empty() ? 0 : List->view().selected_id();
    if (customer != last_customer_) {
      last_customer_ = customer;
      ContactList->ResetFromTop();
    }
    std::string card;
    // The first call, with nullptr, only asks whether a contact row exists; the second call copies
    // it.
    const bool has_contact = CurrentContact(nullptr);
    if (has_contact) {
      Directory_Record contact{};
      CurrentContact(&contact);
      card = contact_card(contact, CurrentCustomerName());
    }
    // Only a changed card is stored and redisplayed, so unchanged text is not redrawn on every
    // event.
    if (card != Card) {
      Card = std::move(card);
      window().display(CardControl);
    }
    // Without a contact there is nothing to mail or copy: never another customer's contact.
    window().at(MailButton).disabled = !has_contact;
    window().at(ClipboardButton).disabled = !has_contact;
  }

  bool CurrentContact(Directory_Record* contact) const {
    const ui::BrowseView& v = ContactList->view();
    if (v.empty()) return false;
    if (contact != nullptr) *contact = record_of<Directory_Record>(v.image(v.selected()));
    return true;
  }

  std::string CurrentCustomerName() const {
    if (List->view().empty()) return {};
    return record_of<Customers_Record>(List->view().image(List->view().selected())).Name.str();
  }

  // The current customer and contact, read again from the file.
  bool Reread(Directory_Record& contact) {
    Update();
    List->Refresh();
    ContactList->Refresh();  // keeps the highlighted contact
    Follow();
    return CurrentContact(&contact);
  }

  void Mail() {
    Directory_Record contact{};
    if (!Reread(contact)) return;
    // EMAIL.raw() may carry trailing blanks; mail_link clips them before it checks and encodes.
    std::optional<std::string> link = mail_link(contact.EMAIL.raw());
    if (!link) {
      ui::message("This contact has no valid e-mail address, so no mail can be written.", "Email",
                  data::Icon::Exclamation);
      return;
    }
    // In server mode the link goes to the UI layer and no failure is reported. Only the local
    // shell path can answer false and show the message.
    if (GLO.server_mode()) {
      ui::open_url(*link);  // the client's mail program
    } else if (!shell::open_url(*link)) {
      ui::message("The mail program could not be started.", "Email", data::Icon::Exclamation);
    }
  }

  void Clip() {
    Directory_Record contact{};
    if (!Reread(contact)) return;
    // The card is built from the contact just reread, which can differ from the card on screen.
    ui::set_clipboard(contact_card(contact, CurrentCustomerName()));
    ui::message("Information copied to clipboard!");
  }

  // The row id of the customer whose contacts are shown, or -1 after a reset.
  int64_t last_customer_ = -1;
};

// ------------------------------------------------------------------------------------------
// UpdateCustomers

class CustomerForm : public ui::FormWindow {
 public:
  CustomerForm(ui::Window& window, data::RelationManager& primary)
      : FormWindow(window, "UpdateCustomers", primary) {}

  // Shipping and Contacts are set by UpdateCustomers before Run, and InitLists uses both without a
  // check.
  ui::ListBrowser* Shipping = nullptr;
  ui::ListBrowser* Contacts = nullptr;
  int DiscountControl = 0;
  int CreditControl = 0;

  Level InitLists() override {
    // The contacts list is initialised only when the shipping list reports Benign.
    Level l = Shipping->Init();
    if (l != Level::Benign) return l;
    return Contacts->Init();
  }

  void InitOpened() override {
    // The base InitOpened runs first, so the two resets below read the CUS.ID it has just primed
    // through their key ranges.
    FormWindow::InitOpened();
    // A new customer got its number when it was primed, after the lists were set up.
    Shipping->ResetFromTop();
    Contacts->ResetFromTop();
  }

  uint8_t RunCalledProcedure(int number, uint8_t request) override {
    // The shipping-address form copies the customer's address as it stands on screen.
    Update();
    return FormWindow::RunCalledProcedure(number, request);
  }

  Level HandleAccepted() override {
    const int control = event().control;
    if (control != 0 && (control == DiscountControl || control == CreditControl)) {
      // Out of range: message 18 and the focus back, which also stops an OK in progress.
      const char* field = control == DiscountControl ? "CUS:Discount" : "CUS:Credit";
      // The field is checked by its name. Any level but Benign puts the focus back on the spin, as
      // the existing note says; for example a discount outside the spin's 0 to 100.
      if (Primary.file().ValidateField(std::string_view(field), true) != Level::Benign) {
        window().select(control);
        return Level::Notify;
      }
    }
    return FormWindow::HandleAccepted();
  }
};

// A form over a child record of the customer whose link field (`SHIP:ID`, `DIRE:ID`) the
// calling list primed: a new record keeps it.
class ChildForm : public ui::FormWindow {
 public:
  ChildForm(ui::Window& window, std::string name, data::RelationManager& primary,
            std::string link_field)
      : FormWindow(window, std::move(name), primary), link_field_(std::move(link_field)) {}

  int DuplicateButton = 0;

  // The link value is read from the buffer before the base primes the fields, so the ID set by the
  // calling list or procedure survives priming. A field that cannot be read gives "0".
  Level PrimeFields() override {
    const data::FileManager& fm = Primary.file();
    link_ = data::get_field_text(fm.def(), fm.buffer(), link_field_).value_or("0");
    return FormWindow::PrimeFields();
  }

  // The remembered link is written back into the buffer, undoing whatever priming left in that
  // field.
  void PrimeLinks() override {
    data::FileManager& fm = Primary.file();
    data::set_field_text(fm.def(), fm.buffer(), link_field_, link_);
  }

  void InitOpened() override {
    FormWindow::InitOpened();
    // A viewed record cannot be changed, so its Duplicate button stays disabled.
    if (DuplicateButton != 0 && Request == ui::ViewRecord) {
      window().at(DuplicateButton).disabled = true;
    }
  }

  Level HandleAccepted() override {
    if (DuplicateButton != 0 && event().control == DuplicateButton) {
      // Update keeps the other edits on screen. The address comes from the CUS buffer, which
      // CustomerForm::RunCalledProcedure filled from the parent form just before this form was
      // called.
      Update();
      SHIP.ADDRESS = shipping_copy_of(CUS.Address.raw());
      // UpdateWindow shows the new buffer value in the address text.
      UpdateWindow();
      return Level::Notify;
    }
    return FormWindow::HandleAccepted();
  }

 private:
  std::string link_field_;
  // This stays "0" until PrimeFields reads the caller's value.
  std::string link_ = "0";
};

}  // namespace

// ------------------------------------------------------------------------------------------

void Customers() {
  // Both the customers and the directory file come from one call. Only the first entry's relation
  // is used, while both entries give their file.
  const auto files = files_or_cancel("Customers", "Directory");
  if (!files) return;
  data::RelationManager* relation = (*files)[0].relation;
  data::FileManager* customers = (*files)[0].file;
  data::FileManager* directory = (*files)[1].file;

  ui::Window w("Customers", "Customers");
  ui::ControlRef list = w.list("?BROWSE:1", {ui::Column{"Name", 250, ui::Align::Left, "@s254"},
                                             ui::Column{"Address", 80, ui::Align::Left, "@s79"}});
  list.tooltip("Browsing the Customers file");
  const ui::ListButtons buttons = declare_record_buttons(w);
  const int close = declare_close_button(w);
  declare_fuzzy_group(w);
  // These ids are filled inside the sheet and tab callbacks below, and stay 0 for a control that
  // was not declared.
  int contacts_list = 0, card = 0, mail = 0, clipboard = 0;
  w.sheet("?SHEET1", [&] {
    w.tab("?TAB1", "&1) Directory", [&] {
      contacts_list = w.list("?LIST", {ui::Column{"", 120, ui::Align::Left, "@s99"}});
      // The card text has 7 lines, one for each line of contact_card.
      card = w.text("?CONTACT_EXT_INFO", 7);
      mail = icon_button(w, "?BUTTON1", "User-Message.png");
      clipboard = icon_button(w, "?CLIPBOARD", "clipboard.png");
    });
  });

  CustomersWindow manager(w);
  manager.AddFile(*relation);
  // This is called procedure 1. For an insert the customer buffer is cleared first, so the form
  // starts from an empty record.
  manager.AddCalledProcedure([customers] {
    if (ui::Request_Code == ui::InsertRecord) {
      data::clear_record(customers->def(), customers->buffer());
    }
    UpdateCustomers();
  });

  ui::ListBrowser browser(manager, list.id(), *customers);
  const int key = customers->key_index("CUS:Customer_ID_Key");
  // These columns must match the two declared in the list control above, in the same order.
  browser.AddColumn({.header = "Name", .width = 250, .picture = "@s254", .field = "CUS:Name"});
  browser.AddColumn({.header = "Address", .width = 80, .picture = "@s79", .field = "CUS:Address"});
  browser.AddSortOrder(ui::SortOrder::by_key(key));
  set_up_list(browser, buttons, 1,
              fuzzy_match_search("FuzzyQuery11",
                                 "CUS:Name&' '&CUS:Address&' '&CUS:Discount&' '&CUS:ID", key),
              "Customers");

  ui::ListBrowser contacts(manager, contacts_list, *directory);
  contacts.AddColumn({.header = "", .width = 120, .picture = "@s99", .field = "DIRE:CONTACT"});
  ui::KeyRange range;
  range.components = 1;
  // Only the first key component is ranged. The low record receives the highlighted customer's ID
  // each time the range is applied. manager is declared before contacts, so it outlives the
  // browser that holds this lambda.
  range.low = [&manager](unsigned char* record) {
    put_id(record, offsetof(Directory_Record, ID), manager.CurrentCustomerId());
  };
  contacts.AddSortOrder(
      ui::SortOrder::by_key(directory->key_index("DIRE:ID_Customers_Key"), std::move(range)));
  // The contact columns keep their own saved format under a key separate from the customer list's.
  contacts.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile), "Customers?LIST");

  // These must be set before Run, because InitLists and Follow use them.
  manager.ContactList = &contacts;
  manager.CardControl = card;
  manager.MailButton = mail;
  manager.ClipboardButton = clipboard;
  // The getter reads manager.Card on every display, and Follow keeps that value current.
  w.bind(card, ui::Binding{[&manager] { return Value(manager.Card); },
                           // The card is rewritten from the contact; typing in it keeps nothing.
                           [](const Value&) { return true; }});
  // The customer list is attached first and the contact list added after it, so items are taken in
  // that order.
  manager.AttachList(browser, buttons.select, close);
  manager.AddItem(contacts);
  manager.Run();
}

namespace {

// The customer form's controls: its bound fields in order, and the two lists' own buttons.
struct CustomerFormControls {
  // Pairs of a control id and its field name, in the order of the screen. UpdateCustomers binds
  // them in this order and takes the first as the first field.
  std::vector<std::pair<int, const char*>> fields;  // control, field
  int discount = 0, credit = 0;
  int shipping_list = 0, ship_insert = 0, ship_change = 0, ship_delete = 0;
  int contact_list = 0, dire_insert = 0, dire_change = 0, dire_delete = 0;
};

// The sheet of "Form Customers": the general information, the shipping addresses and the
// directory of contacts.
CustomerFormControls declare_customer_sheet(ui::Window& w) {
  struct Entry {
    const char* equate;
    // A picture as wide as its field shows the whole stored value.
    const char* picture;  // as wide as the field: a stored value is never cut
    const char* field;
    const char* prompt;
  };
  // ?CUS:ADDRESS:2 comes after ?CUS:JOBTITLE.
  static constexpr Entry kBefore[] = {
      {"?CUS:NAME", "@s254", "CUS:Name", "Name:"},
      {"?CUS:TAX_ID", "@s24", "CUS:TAX_ID", "TAX ID:"},
      {"?CUS:CONTACT", "@s99", "CUS:Contact", "Contact:"},
      {"?CUS:JOBTITLE", "@s99", "CUS:JobTitle", "Job Title:"},
  };
  // The fields placed after the address text on the first tab.
  static constexpr Entry kAfter[] = {
      {"?CUS:NOTE", "@s100", "CUS:Note", "Note:"},
      {"?CUS:EMAIL", "@s254", "CUS:Email", "Email:"},
      {"?CUS:SECONDARYEMAIL:2", "@s254", "CUS:SecondaryEmail", "Email:"},
      {"?CUS:ALTEMAIL", "@s254", "CUS:AltEmail", "Email:"},
      {"?CUS:SITE", "@s254", "CUS:Site", "Site:"},
      {"?CUS:PHONE", "@s99", "CUS:Phone", "Phone:"},
      {"?CUS:PHONE2", "@s99", "CUS:Phone2", "Phone:"},
      {"?CUS:MOBILE", "@s99", "CUS:Mobile", "Mobile:"},
      {"?CUS:OTHERPHONE", "@s99", "CUS:OtherPhone", "Other Phone:"},
      {"?CUS:ASSISTANTSPHONE", "@s99", "CUS:AssistantsPhone", "Assistant's Phone:"},
      {"?CUS:FAX", "@s100", "CUS:Fax", "Fax:"},
  };
  CustomerFormControls c;
  // Each prompt's equate is the entry's own equate plus ":Prompt", for example "?CUS:NAME:Prompt".
  auto add_entry = [&](const Entry& e) {
    w.prompt(std::string(e.equate) + ":Prompt", e.prompt);
    c.fields.emplace_back(w.entry(e.equate, e.picture).id(), e.field);
  };
  w.sheet("?CURRENTTAB", [&] {
    w.tab("?TAB:1", "&1) General Customer Information", [&] {
      for (const Entry& e : kBefore) add_entry(e);
      w.prompt("?CUS:ADDRESS:2:Prompt", "Address:");
      // The address is a four-line text rather than an entry, placed between the two tables.
      c.fields.emplace_back(w.text("?CUS:ADDRESS:2", 4).id(), "CUS:Address");
      for (const Entry& e : kAfter) add_entry(e);
      w.prompt("?CUS:DISCOUNT:Prompt", "Discount:");
      // The spin allows 0 to 100 in steps of 1. CustomerForm::HandleAccepted checks the value
      // again through field validation.
      c.discount = w.spin("?CUS:DISCOUNT", "@P### %P", 0, 100, 1);
      c.fields.emplace_back(c.discount, "CUS:Discount");
      w.prompt("?CUS:CREDIT:Prompt", "Credit:");
      // The credit spin allows 0 to 365 in steps of 1.
      c.credit = w.spin("?CUS:CREDIT", "@P###P", 0, 365, 1);
      c.fields.emplace_back(c.credit, "CUS:Credit");
    });
    w.tab("?TAB:2", "&2) Shipping Preferences", [&] {
      c.shipping_list =
          w.list("?LIST", {ui::Column{"Shipping Address", 1020, ui::Align::Left, "@s255"}});
      c.ship_insert = icon_button(w, "?INSERT", "ab.png");
      c.ship_change = icon_button(w, "?CHANGE", "cb.png");
      c.ship_delete = icon_button(w, "?DELETE", "db.png");
    });
    w.tab("?TAB1", "3) Directory", [&] {
      // No columns are declared here; the browser's columns come from set_up_contact_list.
      c.contact_list = w.list("?LIST:2", {});
      c.dire_insert = icon_button(w, "?INSERT:2", "ab.png");
      c.dire_change = icon_button(w, "?CHANGE:2", "cb.png");
      c.dire_delete = icon_button(w, "?DELETE:2", "db.png");
    });
  });
  return c;
}

// New shipping addresses and contacts belong to the customer on screen.
void add_row_procedures(CustomerForm& form, data::FileManager* shipping,
                        data::FileManager* directory) {
  // The order of registration numbers this procedure 1 and the next one 2, the numbers
  // SetUpdateProcedure uses in the two list setups.
  form.AddCalledProcedure(
      [shipping] {
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(shipping->def(), shipping->buffer());
          // A new address is linked to the customer on the form. ChildForm then keeps this ID
          // through priming.
          SHIP.ID = CUS.ID;
        }
        Update_Shipping_Address();
      },
      true);
  form.AddCalledProcedure(
      [directory] {
        if (ui::Request_Code == ui::InsertRecord) {
          data::clear_record(directory->def(), directory->buffer());
          // A new contact is linked to the customer on the form in the same way.
          DIRE.ID = CUS.ID;
        }
        Update_Directory();
      },
      true);
}

// The customer's shipping addresses, updated by the form's first called procedure.
void set_up_shipping_list(ui::ListBrowser& ship_browser, data::FileManager& shipping,
                          const CustomerFormControls& c) {
  // The single column cannot be used for sorting; the list keeps its key order.
  ship_browser.AddColumn({.header = "Shipping Address",
                          .width = 1020,
                          .picture = "@s255",
                          .field = "SHIP:ADDRESS",
                          .sortable = false});
  ui::KeyRange ship_range;
  ship_range.components = 1;
  // The range reads the CUS buffer each time it is applied, so the list follows the customer on
  // the form, including a new one once it has been primed.
  ship_range.low = [](unsigned char* record) {
    put_id(record, offsetof(Shipping_Address_Record, ID), CUS.ID);
  };
  ship_browser.AddSortOrder(ui::SortOrder::by_key(
      shipping.key_index("SHIP:Shipping_Address_ID_Key"), std::move(ship_range)));
  ship_browser.SetButtons(
      {.insert = c.ship_insert, .change = c.ship_change, .remove = c.ship_delete});
  ship_browser.SetUpdateProcedure(1);
  ship_browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile),
                          "UpdateCustomers?LIST");
}

// The customer's contacts, updated by the form's second called procedure.
void set_up_contact_list(ui::ListBrowser& dire_browser, data::FileManager& directory,
                         const CustomerFormControls& c) {
  struct DireColumn {
    const char* header;
    int width;
    const char* picture;
    const char* field;
  };
  // Each row becomes one column of the contact list, in this order.
  static constexpr DireColumn kDireColumns[] = {
      {"Contact", 120, "@s99", "DIRE:CONTACT"},
      {"Job Title", 120, "@s99", "DIRE:JOBTITLE"},
      {"Email", 60, "@s254", "DIRE:EMAIL"},
      {"Email", 60, "@s254", "DIRE:SECONDARYEMAIL"},
      {"Phone", 60, "@s99", "DIRE:PHONE"},
      {"Phone", 60, "@s99", "DIRE:PHONE2"},
      {"Mobile", 60, "@s99", "DIRE:MOBILE"},
      {"Assistant's Phone", 60, "@s99", "DIRE:ASSISTANTSPHONE"},
  };
  for (const DireColumn& col : kDireColumns) {
    dire_browser.AddColumn(
        {.header = col.header, .width = col.width, .picture = col.picture, .field = col.field});
  }
  ui::KeyRange dire_range;
  dire_range.components = 1;
  // As with shipping, only the first key component is fixed, to the CUS.ID on the form.
  dire_range.low = [](unsigned char* record) {
    put_id(record, offsetof(Directory_Record, ID), CUS.ID);
  };
  dire_browser.AddSortOrder(
      ui::SortOrder::by_key(directory.key_index("DIRE:ID_Customers_Key"), std::move(dire_range)));
  dire_browser.SetButtons(
      {.insert = c.dire_insert, .change = c.dire_change, .remove = c.dire_delete});
  // Procedure 2 is the directory form registered second in add_row_procedures.
  dire_browser.SetUpdateProcedure(2);
  dire_browser.SetFormats(std::make_unique<ui::IniFormatStore>(kFormatsFile),
                          "UpdateCustomers?LIST:2");
}

}  // namespace

void UpdateCustomers() {
  // The three files open together, and the form does not run when any of them fails.
  const auto files = files_or_cancel("Customers", "Shipping_Address", "Directory");
  if (!files) return;
  data::RelationManager* primary = (*files)[0].relation;
  data::FileManager* shipping = (*files)[1].file;
  data::FileManager* directory = (*files)[2].file;

  ui::Window w("UpdateCustomers", "Form Customers");
  const CustomerFormControls c = declare_customer_sheet(w);
  const FormButtons buttons = declare_form_buttons(w);

  CustomerForm form(w, *primary);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  // The first bound control is the name entry.
  form.FirstField = c.fields.front().first;
  form.DiscountControl = c.discount;
  form.CreditControl = c.credit;
  // Each bound field also keeps an entry history.
  for (const auto& [control, field] : c.fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  add_row_procedures(form, shipping, directory);

  // The browsers are declared after the form, so they are destroyed before it.
  ui::ListBrowser ship_browser(form, c.shipping_list, *shipping);
  set_up_shipping_list(ship_browser, *shipping, c);
  ui::ListBrowser dire_browser(form, c.contact_list, *directory);
  set_up_contact_list(dire_browser, *directory, c);

  // These must be set before Run, because InitLists and InitOpened dereference them.
  form.Shipping = &ship_browser;
  form.Contacts = &dire_browser;
  form.AddItem(ship_browser);
  form.AddItem(dire_browser);
  form.Run();
}

void Update_Shipping_Address() {
  const auto files = files_or_cancel("Customers", "Shipping_Address");
  if (!files) return;
  data::RelationManager* customers = (*files)[0].relation;
  data::RelationManager* primary = (*files)[1].relation;
  ui::Window w("Update_Shipping_Address", "Shipping Address");
  const FormButtons buttons = declare_form_buttons(w);
  w.prompt("?SHIP:ADDRESS:Prompt", "Address:");
  int address = w.text("?SHIP:ADDRESS", 4);
  int duplicate = icon_button(w, "?DUPLICATE", "Duplicate.png");

  // The form keeps SHIP:ID as primed by its caller. The customers relation is added so the CUS
  // buffer is part of the form's files, and the Duplicate button reads from it.
  ChildForm form(w, "Update_Shipping_Address", *primary, "SHIP:ID");
  form.AddFile(*customers);
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.FirstField = address;
  form.DuplicateButton = duplicate;
  form.BindField(address, "SHIP:ADDRESS");
  form.AddHistoryField(address, "SHIP:ADDRESS");
  form.Run();
}

void Update_Directory() {
  const auto files = files_or_cancel("Directory");
  if (!files) return;
  data::RelationManager* primary = (*files)[0].relation;
  ui::Window w("Update_Directory", "Form Directory");
  struct Entry {
    const char* equate;
    const char* picture;
    const char* field;
    const char* prompt;
  };
  // The entries are declared in this order, so the first one, the contact's name, becomes the
  // first field.
  static constexpr Entry kEntries[] = {
      {"?DIRE:CONTACT", "@s99", "DIRE:CONTACT", "Contact:"},
      {"?DIRE:JOBTITLE", "@s99", "DIRE:JOBTITLE", "Job Title:"},
      {"?DIRE:EMAIL", "@s254", "DIRE:EMAIL", "Email:"},
      {"?DIRE:PHONE", "@s99", "DIRE:PHONE", "Phone:"},
      {"?DIRE:SECONDARYEMAIL", "@s254", "DIRE:SECONDARYEMAIL", "Email:"},
      {"?DIRE:PHONE2", "@s99", "DIRE:PHONE2", "Phone:"},
      {"?DIRE:MOBILE", "@s99", "DIRE:MOBILE", "Mobile:"},
      {"?DIRE:ASSISTANTSPHONE", "@s99", "DIRE:ASSISTANTSPHONE", "Assistant's Phone:"},
  };
  std::vector<std::pair<int, const char*>> fields;
  for (const Entry& e : kEntries) {
    w.prompt(std::string(e.equate) + ":Prompt", e.prompt);
    fields.emplace_back(w.entry(e.equate, e.picture).id(), e.field);
  }
  const FormButtons buttons = declare_form_buttons(w);

  // The form keeps DIRE:ID as primed by the calling list, so a new contact stays with its
  // customer.
  ChildForm form(w, "Update_Directory", *primary, "DIRE:ID");
  form.OkControl = buttons.ok;
  form.CancelControl = buttons.cancel;
  form.FirstField = fields.front().first;
  for (const auto& [control, field] : fields) {
    form.BindField(control, field);
    form.AddHistoryField(control, field);
  }
  form.Run();
}

void register_customer_procedures() {
  // Each name matches the window name its procedure uses.
  ui::register_procedure("Customers", &Customers);
  ui::register_procedure("UpdateCustomers", &UpdateCustomers);
  ui::register_procedure("Update_Shipping_Address", &Update_Shipping_Address);
  ui::register_procedure("Update_Directory", &Update_Directory);
}

}  // namespace tarnuvo::catalogs
