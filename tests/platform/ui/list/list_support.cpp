/*
 * Builds the small Things catalog that the list tests run over, and the procedures that show it. A
 * static dictionary describes one 28-byte record whose buffer is thread-local, and thing_files
 * opens that record per thread in a given folder. add_things seeds records from a short-lived
 * thread of its own, while Things and Update_Things build the list window and its form; the form
 * is registered as the list's first called procedure. ListTest connects a headless presenter in
 * SetUp, open_list starts the list on a procedure thread and waits for its window, and names,
 * selected and stored_names read back what the presenter shows and what the file holds.
 */
#include "list_support.h"

#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "platform/data/record_text.h"
#include "platform/storage/isam.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form.h"

namespace tarnuvo::ui::listtest {

namespace {

using storage::FieldType;

// One record buffer per thread, sized to the 28-byte record, so lists running on two threads never
// write into each other's record.
thread_local unsigned char t_thing[28];

struct Dict {
  storage::FileDef def;
  std::vector<data::LabelDef> labels;
  std::vector<data::RelationDef> relations;
};

Dict make_dict() {
  Dict d;
  d.def.label = "Things";
  d.def.prefix = "T";
  d.def.physical_name = "Things";
  d.def.record_size = 28;
  // Offsets and sizes fill the record exactly: ID at 0 for 4 bytes, Name at 4 for 20, Made at 24
  // for 4, and 4 + 20 + 4 = 28.
  d.def.fields = {{"T:ID", FieldType::Int32, 0, 4},
                  {"T:Name", FieldType::CStr, 4, 20},
                  {"T:Made", FieldType::Date, 24, 4}};
  // Key 0 over field 0 (T:ID) is autonumbered, so records inserted as "charlie", "alpha", "bravo"
  // get ids 1, 2 and 3 in that order, which the header-sort tests depend on.
  storage::KeyDef id{"T:ID_Key", {{0, true}}};
  id.primary = id.unique = id.optional = id.autonumber = true;
  // Key 1 over field 1 (T:Name) is unique; it gives the list its name order and gives stored_names
  // its reading order.
  storage::KeyDef name{"T:Name_Key", {{1, true}}};
  name.unique = name.optional = true;
  d.def.keys = {id, name};
  d.labels.resize(1);
  d.labels[0].file = &d.def;
  // The file reaches its buffer through this callback, which always answers the calling thread's
  // own t_thing.
  d.labels[0].buffer = [] { return t_thing; };
  return d;
}

const Dict& dict() {
  // Built once on first use; initialization of a function-local static is thread-safe, which
  // matters because tests call this from several threads.
  static const Dict d = make_dict();
  return d;
}

}  // namespace

const storage::FileDef& things_def() { return dict().def; }

std::unique_ptr<data::ThreadFiles> thing_files(const std::string& folder) {
  data::ThreadFiles::Options options;
  options.folder = folder;
  return std::make_unique<data::ThreadFiles>(dict().labels, dict().relations, options);
}

void add_things(const std::string& folder, const std::vector<std::string>& names) {
  // The thread is joined before add_things returns, so capturing folder and names by reference
  // stays valid, and the writes go through a ThreadFiles and buffer of that thread alone.
  std::thread([&] {
    auto files = thing_files(folder);
    data::FileManager& fm = *files->file("Things");
    (void)fm.Open();  // set-up: the test checks what follows
    for (const auto& n : names) {
      (void)fm.PrimeRecord();  // set-up: the test checks what follows
      data::set_field_text(fm.def(), fm.buffer(), "T:Name", n);
      (void)fm.Insert();  // set-up: the test checks what follows
    }
    fm.Close();
  }).join();
}

namespace {

// Priming an insert clears the buffer: the text a drop-down list put there is given back as the
// new record's default.
class ThingsForm : public FormWindow {
 public:
  ThingsForm(Window& w, data::ThreadFiles& files)
      : FormWindow(w, "Update_Things", *files.relation("Things")) {
    data::FileManager& fm = Primary.file();
    // Read in the constructor, before priming an insert clears the buffer; when the drop-down list
    // starts the form, this holds the text the user typed, for example "kiwi".
    typed_ = data::get_field_text(fm.def(), fm.buffer(), "T:Name").value_or("");
  }
  void PrimeNewFields() override {
    data::FileManager& fm = Primary.file();
    // Puts the typed text back as the new record's default, which is why the drop-down test finds
    // "kiwi" already in the name field.
    data::set_field_text(fm.def(), fm.buffer(), "T:Name", typed_);
  }

 private:
  std::string typed_;
};

}  // namespace

void Update_Things(data::ThreadFiles& files) {
  Window w("Update_Things", "Form Things");
  w.prompt("?T:Name:Prompt", "Name:");
  int name = w.entry("?T:NAME", "@s20");
  int ok = w.button("?OK", "&OK");
  int cancel = w.button("?CANCEL", "Cancel");
  ThingsForm form(w, files);
  form.OkControl = ok;
  form.CancelControl = cancel;
  form.DeleteAction = kDeleteNoAsk;
  form.BindField(name, "T:Name");
  form.Run();
}

namespace {

class ThingsWindow : public WindowManagerClass {
 public:
  ThingsWindow(Window& w, data::ThreadFiles& files, const ListOptions& o)
      : WindowManagerClass(w, "Things"), list_(*this, w.id_of("?BROWSE:1"), *files.file("Things")) {
    AddFile(*files.relation("Things"));
    list_.AddColumn({.header = "Name", .width = 20, .picture = "@s20", .field = "T:Name"});
    list_.AddColumn(
        {.header = "ID", .width = 6, .align = Align::Right, .picture = "@n6", .field = "T:ID"});
    // Key 1 is the name key, so rows are shown in name order until a header click or a fuzzy
    // search changes the order.
    list_.AddSortOrder(SortOrder::by_key(1));
    list_.SetStepLocator(0);
    list_.SetButtons({.select = w.id_of("?SELECT"),
                      .view = w.id_of("?VIEW"),
                      .insert = w.id_of("?INSERT"),
                      .change = w.id_of("?CHANGE"),
                      .remove = w.id_of("?DELETE")});
    // Procedure 1 is the first called procedure added below, Update_Things, so Insert, Change,
    // View and a double click open that form.
    list_.SetUpdateProcedure(1);
    if (o.fuzzy) {
      list_.SetFuzzySearch({.query_name = "FuzzyQuery7",
                            .order = "200-FuzzyMatch(FuzzyQuery7,T:Name)",
                            .filter = o.filter,
                            .tie_key = 1});
    }
    // List formats are loaded and saved only when a settings file is given; they are kept under
    // the "Things" section, which the Formats tests read back.
    if (!o.settings.empty())
      list_.SetFormats(std::make_unique<IniFormatStore>(o.settings), "Things");
    if (o.setup) o.setup(list_);
    AddItem(list_);
    AddCalledProcedure([&files] { Update_Things(files); });
    close_ = w.id_of("?CLOSE");
  }
  data::Level InitLists() override { return list_.Init(); }
  data::Level HandleAccepted() override {
    if (event().control == close_) {
      // In a lookup, Close without a choice answers RequestCancelled and leaves the buffer alone;
      // in an ordinary list it answers RequestCompleted.
      Response = list_.lookup() ? RequestCancelled : RequestCompleted;
      window().post(EventCode::CloseWindow);
      return data::Level::Notify;
    }
    return data::Level::Benign;
  }

 private:
  ListBrowser list_;
  int close_ = 0;
};

}  // namespace

void Things(data::ThreadFiles& files, const ListOptions& o) {
  Window w("Things", o.title);
  // The visible row count comes from the options, 5 by default, which the paging test counts on.
  w.list("?BROWSE:1", {}).lines(o.rows);
  w.button("?SELECT", "&Select");
  w.button("?VIEW", "&View");
  w.button("?INSERT", "&Insert");
  w.button("?CHANGE", "&Change");
  w.button("?DELETE", "&Delete");
  if (o.fuzzy) {
    w.group("?FUZZYGROUP", "Search", [&] {
      w.entry("?FUZZYQUERY", "@S255");
      w.button("?FUZZYGO", "Go");
      w.button("?FUZZYCLEAR", "Clear");
    });
  }
  w.button("?CLOSE", "Close");
  ThingsWindow manager(w, files, o);
  manager.Run();
}

void ListTest::SetUp() {
  folder_ = temp_.str();
  ASSERT_FALSE(folder_.empty()) << "no test folder";
  user_ = present::HeadlessPresenter::connect();
  // Error messages go to the presenter while the test runs; the previous sink is kept so TearDown
  // can put it back.
  old_sink_ = data::GlobalErrorManager.set_sink(std::make_shared<PresenterMessageSink>());
}

void ListTest::TearDown() {
  // Procedure threads are ended while the presenter is still connected; only then are its protocol
  // errors checked and the connection dropped.
  EXPECT_TRUE(end_all_procedures(kWait)) << "a procedure thread did not end";
  if (user_) {
    EXPECT_TRUE(user_->protocol_errors().empty());
    user_->disconnect();
  }
  data::GlobalErrorManager.set_sink(old_sink_);
}

// start answers 0 when no thread was started, which fails the test at once.
void ListTest::run(Procedure procedure) { EXPECT_NE(start(std::move(procedure), 0), 0); }

WindowId ListTest::open_list(ListOptions options) {
  std::string folder = folder_;
  // folder and options are copied into the procedure, so the new thread reads nothing from the
  // fixture.
  run([folder, options] {
    auto files = thing_files(folder);
    Things(*files, options);
  });
  WindowId w = 0;
  EXPECT_DONE(user_->wait_window(options.title, kWait, &w));
  return w;
}

std::vector<std::string> ListTest::names(WindowId w) {
  ControlState c;
  EXPECT_DONE(user_->control(w, "?BROWSE:1", c));
  std::vector<std::string> out;
  for (const auto& r : c.rows) out.push_back(r.cells.empty() ? "" : r.cells[0].text);
  return out;
}

std::string ListTest::selected(WindowId w) {
  ControlState c;
  EXPECT_DONE(user_->control(w, "?BROWSE:1", c));
  // choice is 1-based; 0, or any number past the visible rows, means no selection and gives "".
  if (c.choice < 1 || c.choice > static_cast<int>(c.rows.size())) return "";
  return c.rows[static_cast<size_t>(c.choice - 1)].cells[0].text;
}

std::vector<std::string> ListTest::stored_names() {
  std::vector<std::string> out;
  storage::Connection connection;
  // Reads the file straight from storage, with its own connection and buffer rather than a
  // ThreadFiles, so the result is what was actually written.
  std::vector<unsigned char> record(things_def().record_size, 0);
  storage::File file(things_def(), record.data(), connection, folder_ + "/Things.isam");
  // When the file cannot be opened, for example because nothing was ever added, the list of names
  // comes back empty.
  if (file.open() != 0) return out;
  // Key 1 makes next() walk the records in name order; each call answers 0 until the records run
  // out.
  file.set(1);
  while (file.next() == 0)
    out.push_back(data::get_field_text(things_def(), record.data(), "T:Name").value_or("?"));
  return out;
}

}  // namespace tarnuvo::ui::listtest
