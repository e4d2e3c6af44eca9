/*
 * Implements the data tests' shared fixtures. ScriptedSink keeps every message box under one mutex
 * and answers from a queue of scripted buttons. DataTest::SetUp makes GlobalErrorManager talk to
 * the test's own sink and counting fatal handler, and TearDown puts the previous ones back. tiny()
 * builds the four-label dictionary once and hands out the same instance after that. set and get
 * turn field text into record bytes and back, failing the test instead of returning an error.
 */
#include "platform/data/data_test_support.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/data/data_changed.h"
#include "platform/data/record_text.h"

namespace tarnuvo::data::testing {

Button ScriptedSink::show(const MessageBox& box) {
  std::lock_guard lock(mutex_);
  shown_.push_back(box);
  // With nothing scripted, the box's own default button is the answer, so a test that scripts
  // nothing follows the default path.
  if (answers_.empty()) return box.default_button;
  Button b = answers_.front();
  answers_.pop_front();
  return b;
}

void ScriptedSink::answer(Button b) {
  std::lock_guard lock(mutex_);
  answers_.push_back(b);
}

std::vector<MessageBox> ScriptedSink::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::vector<std::string> ScriptedSink::captions() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& b : shown_) out.push_back(b.caption);
  return out;
}

void ScriptedSink::clear() {
  std::lock_guard lock(mutex_);
  shown_.clear();
  answers_.clear();
}

void DataTest::SetUp() {
  // The folder and everything in it is removed when temp_ is reset in TearDown.
  temp_ = std::make_unique<tarnuvo::test_support::TempFolder>("tarnuvo-data");
  ASSERT_FALSE(temp_->path().empty());
  folder_ = temp_->str();
  sink_ = std::make_shared<ScriptedSink>();
  // The previous sink and handler are kept so TearDown can restore them; otherwise the
  // process-wide manager would keep using a sink owned by a finished test.
  old_sink_ = GlobalErrorManager.set_sink(sink_);
  old_fatal_ = GlobalErrorManager.set_fatal_handler([this] { ++fatal_calls_; });
  // Errors, DataChangedFlag and the write hook are process-wide, so a previous test may have left
  // them set.
  GlobalErrorManager.ClearErrors();
  DataChangedFlag = 0;
  storage::g_before_write_hook = nullptr;
}

void DataTest::TearDown() {
  storage::g_before_write_hook = nullptr;
  // TearDown runs in reverse order: the hook is cleared, the sink and handler go back, and the
  // folder is removed last.
  GlobalErrorManager.set_sink(old_sink_);
  GlobalErrorManager.set_fatal_handler(old_fatal_);
  temp_.reset();
}

std::string DataTest::path(const std::string& physical_name) const {
  return folder_ + "/" + physical_name + ".isam";
}

// Members are built in declaration order (connection, record, file), so record already holds
// def.record_size zero bytes when record.data() is passed to file.
Station::Station(const storage::FileDef& def, const std::string& path)
    : record(def.record_size, 0), file(def, record.data(), connection, path) {}

namespace {

using storage::FieldType;

// One 28-byte buffer per label and per thread, sized to match record_size below; thread_local, so
// threads using the tiny dictionary never share bytes.
thread_local unsigned char t_things[28], t_alias_things[28], t_owners[28], t_pets[28];

storage::FileDef tiny_file(const std::string& label, const std::string& prefix,
                           const std::string& physical, bool pets) {
  storage::FileDef d;
  d.label = label;
  d.prefix = prefix;
  d.physical_name = physical;
  d.record_size = 28;
  // A Pets file names its first field Owner instead of ID, so P:Owner exists for the relation to
  // O:ID.
  const std::string id = pets ? "Owner" : "ID";
  d.fields = {{prefix + ":" + id, FieldType::Int32, 0, 4},
              {prefix + ":Percent", FieldType::Int32, 4, 4},
              {prefix + ":Name", FieldType::CStr, 8, 20}};
  if (!pets) {
    storage::KeyDef k{prefix + ":ID_Key", {{0, false}}};
    k.primary = k.unique = k.optional = k.autonumber = true;
    // nocase makes "HAMMER" collide with "Hammer" on this unique key.
    storage::KeyDef n{prefix + ":Name_Key", {{2, true}}};
    n.unique = n.optional = n.nocase = true;
    d.keys = {k, n};
  } else {
    storage::KeyDef o{prefix + ":Owner_Key", {{0, true}}};
    o.optional = true;
    // Unique over owner and name together: one owner cannot have two pets with the same name, but
    // different owners can.
    storage::KeyDef on{prefix + ":Owner_Name_Key", {{0, true}, {2, true}}};
    on.unique = on.optional = true;
    d.keys = {o, on};
  }
  return d;
}

Tiny make_tiny() {
  Tiny t;
  t.files = {tiny_file("Things", "T", "Things", false),
             tiny_file("Alias_Things", "AT", "Things", false),
             tiny_file("Owners", "O", "Owners", false), tiny_file("Pets", "P", "Pets", true)};
  t.labels.resize(4);
  // These point into t.files, which is not resized afterwards; the static in tiny() keeps them
  // valid for the whole run.
  for (size_t i = 0; i < 4; ++i) t.labels[i].file = &t.files[i];
  t.labels[0].checks = {{"T:Percent", 0, 100, "0 .. 100", false}};
  t.labels[0].key_names = {"T:ID_Key", "Thing Name"};
  t.labels[0].buffer = [] { return t_things; };
  // The alias has no checks of its own; the checks of Things (labels[0]) apply to it.
  t.labels[1].alias_of = "Things";
  t.labels[1].buffer = [] { return t_alias_things; };
  t.labels[2].buffer = [] { return t_owners; };
  t.labels[3].buffer = [] { return t_pets; };
  t.relations = {{"Owners_to_Pets", "Owners", "Pets", "P:Owner_Key", {{"O:ID", "P:Owner"}}}};
  return t;
}

}  // namespace

const Tiny& tiny() {
  // A function-local static is initialised once, even with concurrent first calls.
  static const Tiny t = make_tiny();
  return t;
}

void set(const storage::FileDef& def, unsigned char* record, const std::string& field,
         const std::string& text) {
  // The field name and text go into the failure message, so a refused value says which one.
  EXPECT_EQ(set_field_text(def, record, field, text), FieldTextError::None)
      << field << " = " << text;
}

std::string get(const storage::FileDef& def, const unsigned char* record,
                const std::string& field) {
  auto v = get_field_text(def, record, field);
  EXPECT_TRUE(v.has_value()) << field;
  // Gives "" after a recorded failure, so the test goes on to report further mismatches.
  return v.value_or("");
}

}  // namespace tarnuvo::data::testing
