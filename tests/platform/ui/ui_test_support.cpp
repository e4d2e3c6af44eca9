/*
 * Builds the fixture and the shared data dictionary for the window runtime tests. SetUp makes a
 * temporary folder, connects a headless presenter to play the user, and routes the global error
 * manager's messages to a presenter sink, keeping the previous sink. TearDown undoes this in
 * reverse order: it ends the procedure threads, checks the presenter's protocol, disconnects it,
 * restores the sink and removes the folder. The two-file dictionary is built once, and its labels
 * hand each thread its own record buffer. records reads a file back through a storage connection
 * of its own.
 */
#include "ui_test_support.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/data/error_manager.h"
#include "platform/data/record_text.h"
#include "platform/ui/dialogs.h"

namespace tarnuvo::ui::testing {

void RuntimeTest::SetUp() {
  temp_ = std::make_unique<tarnuvo::test_support::TempFolder>("tarnuvo-ui");
  ASSERT_FALSE(temp_->path().empty());
  folder_ = temp_->str();
  user_ = present::HeadlessPresenter::connect();
  // The previous sink is kept so that TearDown can put it back, and the next test starts with the
  // sink it had before.
  old_sink_ = data::GlobalErrorManager.set_sink(std::make_shared<PresenterMessageSink>());
}

void RuntimeTest::TearDown() {
  // Threads are ended before the presenter is disconnected and the folder removed, because a
  // running procedure may still use both.
  bool ended = end_all_procedures(kWait);
  EXPECT_TRUE(ended) << "a procedure thread did not end";
  if (user_) {
    // front() is reached only when the expectation fails, which means the list is not empty,
    // because gtest streams the message only on failure.
    EXPECT_TRUE(user_->protocol_errors().empty()) << user_->protocol_errors().front();
    user_->disconnect();
  }
  data::GlobalErrorManager.set_sink(old_sink_);
  temp_.reset();
}

int RuntimeTest::run(Procedure procedure) {
  // start gives 0 when no thread was started, and the check reports that as a test failure.
  int n = start(std::move(procedure), 0);
  EXPECT_NE(n, 0) << "the procedure thread did not start";
  return n;
}

bool RuntimeTest::join() { return join_procedure_threads(kWait); }

namespace {

using storage::FieldType;

// There is one record buffer per thread, sized to the two record sizes (36 and 24 bytes), so
// procedures on different threads never share a buffer.
thread_local unsigned char t_gadget[36], t_part[24];

Gadgets make_gadgets() {
  Gadgets g;
  storage::FileDef& d = g.gadgets;
  d.label = "Gadgets";
  d.prefix = "G";
  d.physical_name = "Gadgets";
  d.record_size = 36;
  // Each field is given as name, type, byte offset and size. The offsets 0, 4, 24, 28 and 32 with
  // their sizes fill exactly the 36 bytes, and the price also carries its digits and places (7,
  // 2).
  d.fields = {{"G:ID", FieldType::Int32, 0, 4},
              {"G:Name", FieldType::CStr, 4, 20},
              {"G:Percent", FieldType::Int32, 24, 4},
              {"G:Price", FieldType::Decimal, 28, 4, 7, 2},
              {"G:Made", FieldType::Date, 32, 4}};
  // Each key part names a field by its index in d.fields, so index 0 is G:ID and index 1 is
  // G:Name.
  storage::KeyDef id{"G:ID_Key", {{0, true}}};
  id.primary = id.unique = id.optional = id.autonumber = true;
  storage::KeyDef name{"G:Name_Key", {{1, true}}};
  name.unique = name.optional = name.nocase = true;
  d.keys = {id, name};

  storage::FileDef& p = g.parts;
  p.label = "Parts";
  p.prefix = "P";
  p.physical_name = "Parts";
  p.record_size = 24;
  p.fields = {{"P:Gadget", FieldType::Int32, 0, 4}, {"P:Name", FieldType::CStr, 4, 20}};
  storage::KeyDef owner{"P:Gadget_Key", {{0, true}}};
  p.keys = {owner};

  g.labels.resize(2);
  g.labels[0].file = &g.gadgets;
  g.labels[0].checks = {{"G:Percent", 0, 100, "0 .. 100", false}};
  // The lambda runs on the calling thread, so every thread gets its own t_gadget.
  g.labels[0].buffer = [] { return t_gadget; };
  g.labels[1].file = &g.parts;
  g.labels[1].buffer = [] { return t_part; };
  g.relations = {{"Gadgets_to_Parts", "Gadgets", "Parts", "P:Gadget_Key", {{"G:ID", "P:Gadget"}}}};
  return g;
}

}  // namespace

const Gadgets& gadgets() {
  // The dictionary is built once, on the first call, and the function-local static makes that
  // first construction thread-safe.
  static const Gadgets g = make_gadgets();
  return g;
}

std::unique_ptr<data::ThreadFiles> gadget_files(const std::string& folder) {
  data::ThreadFiles::Options options;
  options.folder = folder;
  return std::make_unique<data::ThreadFiles>(gadgets().labels, gadgets().relations, options);
}

std::vector<std::string> records(const std::string& folder, const storage::FileDef& def,
                                 const std::vector<std::string>& fields) {
  std::vector<std::string> out;
  storage::Connection connection;
  std::vector<unsigned char> record(def.record_size, 0);
  // The path is the folder, the physical name and ".isam", for example folder + "/Gadgets.isam".
  storage::File file(def, record.data(), connection, folder + "/" + def.physical_name + ".isam");
  // A file that cannot be opened gives an empty list, just as a file with no records does.
  if (file.open() != 0) return out;
  file.set(-1);
  // Each call of next() reads the following record into record, and the loop stops at the first
  // nonzero result.
  while (file.next() == 0) {
    std::string line;
    for (const auto& f : fields) {
      if (!line.empty()) line += "|";
      // For example, the fields {"G:ID", "G:Name"} give "G:ID=1|G:Name=Bolt". A field that cannot
      // be read shows as "?".
      line += f + "=" + data::get_field_text(def, record.data(), f).value_or("?");
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace tarnuvo::ui::testing
