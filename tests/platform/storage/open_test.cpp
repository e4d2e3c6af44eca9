// Opening and creating data files: the error codes the file managers and the data-file
// conversion rely on (2, 3, 5, 46, 47, 52, 90), exclusive opens and read-only files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/storage/isam.h"
#include "storage_support.h"

namespace tarnuvo::storage {
namespace {

using testing::Item;
using testing::kIdKey;
using testing::kNameKey;
using testing::make_item;
using testing::TempDir;

// A fixture that gives each test a fresh temporary folder, the path Items.isam inside it, the item
// definition and one record buffer. Every File the helpers build reads into and writes from buf
// through bytes(), so assigning an Item to buf sets the record that the next add() writes.
class Open : public ::testing::Test {
 protected:
  // Creates Items.isam with these ids (named "i<id>").
  void make_file(std::initializer_list<int> ids) {
    // The Connection and File are locals, so they go out of scope when the helper returns and the
    // test goes on with a file that no helper object holds.
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    // create() leaves the File closed, as CreateNeverReplacesAFileButClearsALeftoverJournal
    // checks, so open() has to follow before any add().
    ASSERT_EQ(f.create(), kNoError) << f.last_error();
    ASSERT_EQ(f.open(), kNoError) << f.last_error();
    for (int id : ids) {
      // Records are added in the order given, so {3, 1, 2} adds i3, then i1, then i2, which lets
      // key-order tests tell insertion order from key order.
      buf = make_item(id, "i" + std::to_string(id));
      ASSERT_EQ(f.add(), kNoError) << f.last_error();
    }
  }
  // Answers only open()'s code. The file is closed again when the helper returns. The error text
  // is copied out only when the caller passes a string.
  int open_with(const FileDef& d, OpenMode mode = OpenMode::Shared, std::string* error = nullptr) {
    Connection conn;
    File f(d, buf.bytes(), conn, path);
    int code = f.open(mode);
    if (error) *error = f.last_error();
    return code;
  }

  TempDir dir;
  // Members are initialised in declaration order, so dir has to be declared before path, which
  // asks it for a file name.
  std::string path = dir.file("Items.isam");
  FileDef def = testing::item_def();
  // Value-initialised, so every byte of the record image starts at zero.
  Item buf{};
};

TEST_F(Open, MissingFileIsTwoAndMissingFolderIsThree) {
  // Nothing has been created yet, so the file itself is missing.
  EXPECT_EQ(open_with(def), kFileNotFound);
  Connection conn;
  // The folder does not exist. Both open() and create() answer kPathNotFound, so create() does not
  // make folders.
  File in_missing_folder(def, buf.bytes(), conn, dir.file("no such folder/Items.isam"));
  EXPECT_EQ(in_missing_folder.open(), kPathNotFound);
  EXPECT_EQ(in_missing_folder.create(), kPathNotFound);
  EXPECT_FALSE(std::filesystem::exists(path + ".lck"));  // a failed open leaves nothing behind
}

// A File built without a path uses the physical name plus ".isam", relative to the working folder.
// The test therefore moves into the temporary folder first.
TEST_F(Open, DefaultPathIsThePhysicalNameInTheCurrentFolder) {
  FileDef quotes = testing::item_def();
  quotes.physical_name = "Quote Details 100%#1";  // spaces and characters a URI escapes
  // getcwd with a null buffer allocates the string, which has to be freed after the test changes
  // back to this folder.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  {
    Connection conn;
    File f(quotes, buf.bytes(), conn);
    // The name is kept as it is, with its spaces, % and # not escaped.
    EXPECT_EQ(f.path(), "Quote Details 100%#1.isam");
    EXPECT_EQ(f.create(), kNoError) << f.last_error();
    EXPECT_EQ(f.open(), kNoError) << f.last_error();
    buf = make_item(1, "one");
    EXPECT_EQ(f.add(), kNoError);
  }
  EXPECT_EQ(chdir(cwd), 0);
  free(cwd);
  EXPECT_TRUE(std::filesystem::exists(dir.file("Quote Details 100%#1.isam")));
  Connection conn;
  File f(quotes, buf.bytes(), conn, dir.file("Quote Details 100%#1.isam"));
  // Reopening by the absolute path finds the one record that was added under the relative name.
  ASSERT_EQ(f.open(), kNoError) << f.last_error();
  EXPECT_EQ(f.records(), 1);
}

// Only a missing or empty file may be created; every other file answers its own error and is
// left byte for byte as it was, also by create().
TEST_F(Open, OnlyAMissingOrEmptyFileMayBeCreated) {
  // A valid data file with one record, whose bytes are the starting point for most cases.
  make_file({1});
  const std::string ours = testing::read_bytes(path);
  std::string foreign_path = dir.file("foreign.db");
  // A database with none of the data file's tables, written straight through the driver.
  testing::exec_raw(foreign_path,
                    "CREATE TABLE customers(name TEXT); INSERT INTO customers "
                    "VALUES('Smith')");
  const std::string foreign = testing::read_bytes(foreign_path);
  struct Case {
    const char* what;
    std::string bytes;
    const char* sql;  // run on the file after writing the bytes
    int want;
  };
  // Only the empty file counts as missing, so it alone may be created. Every other case must fail
  // on open and answer kFileExists to create().
  const Case cases[] = {
      {"empty file", "", nullptr, kFileNotFound},
      {"another program's database", foreign, nullptr, kDriverError},
      {"no layout table", ours, "DROP TABLE layout", kDriverError},
      {"empty layout table", ours, "DELETE FROM layout", kDriverError},
      {"damaged layout table", ours, "UPDATE layout SET record_signature = 'x'", kLayoutMismatch},
      {"layout table of other columns", ours,
       "DROP TABLE layout; CREATE TABLE layout(a, b); INSERT INTO layout VALUES(1, 2)",
       kDriverError},
  };
  for (const Case& c : cases) {
    // Each case overwrites the whole file, so nothing created or changed by an earlier case
    // carries over.
    testing::write_bytes(path, c.bytes);
    if (c.sql) testing::exec_raw(path, c.sql);
    // The bytes after the case's SQL are the ones that create() must leave untouched.
    const std::string bytes = testing::read_bytes(path);
    std::string error;
    EXPECT_EQ(open_with(def, OpenMode::Shared, &error), c.want) << c.what;
    // A real failure's message names the file's path. The not-found case is not checked for that.
    if (c.want != kFileNotFound) {
      EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    if (c.want == kFileNotFound) {
      // The zero-byte file is created in place and opens with no records.
      ASSERT_EQ(f.create(), kNoError) << c.what;
      ASSERT_EQ(f.open(), kNoError) << c.what;
      EXPECT_EQ(f.records(), 0);
    } else {
      // create() refuses even a file that open() reported as damaged or of another layout.
      EXPECT_EQ(f.create(), kFileExists) << c.what;
      EXPECT_EQ(testing::read_bytes(path), bytes) << c.what << ": the file was changed";
    }
  }
}

TEST_F(Open, AnotherRecordLayoutIs47ButOtherFieldNamesAreNot) {
  make_file({1});
  FileDef renamed = testing::item_def("OLD");
  for (auto& field : renamed.fields) field.name += "_lower";
  for (auto& key : renamed.keys) key.name = "X";
  // Field names and key names differ, yet the file opens, so the layout check does not compare
  // names.
  EXPECT_EQ(open_with(renamed), kNoError);

  struct Change {
    const char* what;
    void (*apply)(FileDef&);
  };
  const Change changes[] = {
      {"wider text", [](FileDef& d) { d.fields[1].size = 11, d.fields[2].offset = 15; }},
      {"other type", [](FileDef& d) { d.fields[0].type = FieldType::UInt32; }},
      {"other scale", [](FileDef& d) { d.fields[3].scale = 3; }},
      {"bigger record", [](FileDef& d) { d.record_size += 4; }},
      {"one more field",
       [](FileDef& d) {
         // One more one-byte field, added on top of the existing ones.
         d.fields.push_back({"ITM:X", FieldType::Int8, 31, 1});
       }},
      {"no memo", [](FileDef& d) { d.blobs.clear(); }},
  };
  for (const Change& c : changes) {
    // Each change is applied to a fresh definition, so exactly one thing differs from the file.
    FileDef d = testing::item_def();
    c.apply(d);
    EXPECT_EQ(open_with(d), kLayoutMismatch) << c.what;
  }
}

TEST_F(Open, OtherKeysAre46UntilBuildKeysRebuildsThem) {
  make_file({3, 1, 2});
  FileDef by_name_desc = testing::item_def();
  // The name key becomes descending, and a fifth key sorts by field 2 and then by field 0.
  by_name_desc.keys[kNameKey].components[0].ascending = false;
  by_name_desc.keys.push_back({"ITM:Extra_Key", {{2, true}, {0, true}}});

  EXPECT_EQ(open_with(by_name_desc), kKeysMustBeRebuilt);
  // The failed open changed nothing, because the original definition still opens.
  EXPECT_EQ(open_with(def), kNoError);

  Connection conn;
  File f(by_name_desc, buf.bytes(), conn, path);
  // An exclusive open meets the same refusal. build_keys() is then called on the File that is not
  // open, and leaves it closed.
  ASSERT_EQ(f.open(OpenMode::Exclusive), kKeysMustBeRebuilt);
  ASSERT_EQ(f.build_keys(), kNoError) << f.last_error();
  EXPECT_FALSE(f.is_open());
  ASSERT_EQ(f.open(), kNoError) << f.last_error();
  // Descending names i3, i2, i1 give ids 3, 2, 1.
  EXPECT_EQ(testing::ids_in_order(f, buf, kNameKey), (std::vector<int32_t>{3, 2, 1}));
  // The appended key sits at index 4 because push_back placed it after the definition's other
  // keys.
  EXPECT_EQ(testing::ids_in_order(f, buf, 4), (std::vector<int32_t>{1, 2, 3}));
  ASSERT_EQ(f.close(), kNoError);

  // The stored keys now follow the last build, so the original definition has to rebuild them in
  // turn.
  EXPECT_EQ(open_with(def), kKeysMustBeRebuilt);  // and back again
  File g(def, buf.bytes(), conn, path);
  ASSERT_EQ(g.build_keys(), kNoError) << g.last_error();
  ASSERT_EQ(g.open(), kNoError);
  EXPECT_EQ(testing::ids_in_order(g, buf, kNameKey), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Open, DamagedIndexesAre46UntilRebuilt) {
  make_file({1, 2});
  const char* damage[] = {
      "DROP INDEX records_k1",
      "DROP INDEX records_k2; CREATE INDEX records_k2 ON records(k2)",  // no longer unique
      "UPDATE records SET k1 = NULL",  // not detectable at open: rebuilt all the same
  };
  for (const char* sql : damage) {
    testing::exec_raw(path, sql);
    int code = open_with(def);
    // rfind at position 0 tests for a prefix. Only the DROP cases must answer 46, since a nulled
    // key column goes unnoticed at open.
    if (std::string(sql).rfind("UPDATE", 0) != 0) {
      EXPECT_EQ(code, kKeysMustBeRebuilt) << sql;
    }
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    // Each damage is applied to the file as the previous rebuild left it, and every rebuild has to
    // restore name order 1, 2.
    ASSERT_EQ(f.build_keys(), kNoError) << sql << ": " << f.last_error();
    ASSERT_EQ(f.open(), kNoError) << sql;
    EXPECT_EQ(testing::ids_in_order(f, buf, kNameKey), (std::vector<int32_t>{1, 2})) << sql;
  }
}

// A data file holds exactly our tables and indexes: a trigger would act on every write (here:
// empty the file at each add), and a view, another table or another index has no place in it;
// nor has our table or index defined otherwise (a CHECK would refuse adds).
// Each is refused, named, by open and by a rebuild of the keys, and the file is left as it was.
TEST_F(Open, ForeignSchemaObjectsAreRefusedNamingThem) {
  struct Case {
    const char* sql;
    const char* named;
  };
  const Case cases[] = {
      {"CREATE TRIGGER wipe AFTER INSERT ON records BEGIN DELETE FROM records; END",
       "the trigger wipe"},
      {"CREATE TRIGGER keep BEFORE UPDATE ON layout BEGIN SELECT 1; END", "the trigger keep"},
      {"CREATE VIEW everything AS SELECT * FROM records", "the view everything"},
      {"CREATE TABLE extra(x)", "the table extra"},
      {"CREATE INDEX stray ON records(image)", "the index stray"},
      {"CREATE INDEX records_kx ON records(image)", "the index records_kx"},
      {"CREATE INDEX on_layout ON layout(label)", "the index on_layout"},
      // Our own table and index names under other definitions.
      {"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, "
       "'image BLOB NOT NULL', 'image BLOB NOT NULL CHECK (length(image) < 0)') "
       "WHERE name = 'records'",
       "the table records of another definition"},
      {"PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '(k0)', "
       "'(k0, id)') WHERE name = 'records_k0'",
       "the index records_k0 of another definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // The file is made again for every case, so only one foreign object is present at a time.
    std::filesystem::remove(path);
    make_file({1, 2});
    testing::exec_raw(path, c.sql);
    const std::string before = testing::read_bytes(path);
    std::string error;
    // The message names the object after "it holds ".
    EXPECT_EQ(open_with(def, OpenMode::Shared, &error), kDriverError);
    EXPECT_NE(error.find(std::string("it holds ") + c.named), std::string::npos) << error;
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    // build_keys() also refuses, rather than rebuilding over the foreign object.
    EXPECT_EQ(f.build_keys(), kDriverError);
    EXPECT_NE(f.last_error().find(c.named), std::string::npos) << f.last_error();
    std::string why;
    // check_file is tried with no definitions and with this definition. Both find the object.
    EXPECT_EQ(File::check_file(path, {}, why), kDriverError);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    EXPECT_EQ(File::check_file(path, {&def}, why), kDriverError);
    EXPECT_NE(why.find(c.named), std::string::npos) << why;
    // The four refusals left every byte of the file as it was.
    EXPECT_EQ(testing::read_bytes(path), before);
  }
}

// A data file another program switched to write-ahead logging while a window held it opens as it
// is in the next windows, and what one writes the others read.
TEST_F(Open, AFileAnotherProgramSwitchedToWriteAheadLoggingOpensInEveryWindow) {
  make_file({1, 2});
  Connection c1, c2;
  Item b1{}, b2{};
  File f1(def, b1.bytes(), c1, path), f2(def, b2.bytes(), c2, path);
  ASSERT_EQ(f1.open(), kNoError) << f1.last_error();
  // The switch to write-ahead logging happens while f1 already holds the file open.
  testing::exec_raw(path, "PRAGMA journal_mode=WAL");
  b1.clear();
  b1.id = 1;
  // f1 still reads after the switch.
  ASSERT_EQ(f1.get(kIdKey), kNoError) << f1.last_error();
  ASSERT_EQ(f2.open(), kNoError) << f2.last_error();
  b1 = make_item(3, "i3");
  // f2 opened after the switch, and reads the record that f1 adds on its own connection.
  ASSERT_EQ(f1.add(), kNoError) << f1.last_error();
  b2.clear();
  b2.id = 3;
  EXPECT_EQ(f2.get(kIdKey), kNoError) << f2.last_error();
  Connection c3;
  Item b3{};
  File f3(def, b3.bytes(), c3, path);
  // A third connection opening later still succeeds.
  EXPECT_EQ(f3.open(), kNoError) << f3.last_error();
}

TEST_F(Open, BuildKeysLeavesTheFileAloneWhenANewUniqueKeyHasDuplicates) {
  make_file({1, 2});
  {
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    ASSERT_EQ(f.open(), kNoError);
    // "I1" matches i1 except for case. Because build_keys() then reports a duplicate, the name key
    // compares without regard to case.
    buf = make_item(3, "I1");  // same name as 1, but for case
    ASSERT_EQ(f.add(), kNoError);
  }
  FileDef unique_names = testing::item_def();
  unique_names.keys[kNameKey].unique = true;
  Connection conn;
  File f(unique_names, buf.bytes(), conn, path);
  // The failed build reports which key is duplicated.
  EXPECT_EQ(f.build_keys(), kDuplicateKey);
  EXPECT_EQ(f.duplicate_key(), "ITM:Name_Key");
  // The old keys are still in place, so the failed build left the file as it was.
  EXPECT_EQ(open_with(def), kNoError);
  EXPECT_EQ(open_with(unique_names), kKeysMustBeRebuilt);
}

TEST_F(Open, DamagedFilesAre90WithTheDriversText) {
  make_file({});
  {
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    ASSERT_EQ(f.open(), kNoError);
    // Three hundred records make the file several pages long, so halving it cuts through data.
    for (int i = 1; i <= 300; ++i) {  // several pages
      buf = make_item(i, "name " + std::to_string(i));
      ASSERT_EQ(f.add(), kNoError);
    }
  }
  const std::string whole = testing::read_bytes(path);
  ASSERT_GT(whole.size(), 8192u);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A byte pattern that is fixed and as long as the real file, so the case repeats exactly from
  // run to run.
  std::string noise(whole.size(), '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  const Case cases[] = {
      {"random bytes", noise},
      {"a text file", "Customer;Name\n1;Smith\n"},
      {"truncated to half", whole.substr(0, whole.size() / 2)},
      {"truncated to its header", whole.substr(0, 100)},
  };
  for (const Case& c : cases) {
    testing::write_bytes(path, c.bytes);
    std::string error;
    EXPECT_EQ(open_with(def, OpenMode::Shared, &error), kDriverError) << c.what;
    // The error carries the driver's text, which is not empty.
    EXPECT_FALSE(error.empty()) << c.what;
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    EXPECT_EQ(f.build_keys(), kDriverError) << c.what;
  }
  // A folder in the data file's place.
  std::filesystem::remove(path);
  // A directory at the data file's path is refused with the driver's code too.
  std::filesystem::create_directory(path);
  EXPECT_EQ(open_with(def), kDriverError);
}

TEST_F(Open, ExclusiveOpenConflictsWithEveryOtherOpen) {
  make_file({1});
  Connection c1, c2;
  Item other{};
  File shared(def, buf.bytes(), c1, path);
  File exclusive(def, other.bytes(), c2, path);

  ASSERT_EQ(shared.open(OpenMode::Shared), kNoError);
  // An exclusive open is refused while a shared open is held, and also while a read-only open is
  // held.
  EXPECT_EQ(exclusive.open(OpenMode::Exclusive), kAccessDenied);
  ASSERT_EQ(shared.close(), kNoError);
  ASSERT_EQ(shared.open(OpenMode::ReadOnly), kNoError);
  EXPECT_EQ(exclusive.open(OpenMode::Exclusive), kAccessDenied);
  ASSERT_EQ(shared.close(), kNoError);

  ASSERT_EQ(exclusive.open(OpenMode::Exclusive), kNoError);
  // The reverse also holds: with the exclusive open held, both shared and read-only opens are
  // refused.
  EXPECT_EQ(shared.open(OpenMode::Shared), kAccessDenied);
  EXPECT_EQ(shared.open(OpenMode::ReadOnly), kAccessDenied);
  // An alias on the same connection is an open like any other.
  FileDef alias_def = testing::item_def("A_ITM");
  Item alias_buf{};
  // This File shares c2 with the exclusive holder and is still refused.
  File alias(alias_def, alias_buf.bytes(), c2, path);
  EXPECT_EQ(alias.open(OpenMode::Shared), kAccessDenied);
  // So are whole-file operations; creation never replaces a file.
  File creator(def, alias_buf.bytes(), c1, path);
  EXPECT_EQ(creator.create(), kFileExists);
  // The static whole-file operations are refused while the exclusive open is held.
  EXPECT_EQ(File::remove_file(path), kAccessDenied);
  EXPECT_EQ(File::rename_file(path, dir.file("Other.isam")), kAccessDenied);
  ASSERT_EQ(exclusive.close(), kNoError);

  // Shared opens live together.
  ASSERT_EQ(shared.open(OpenMode::Shared), kNoError);
  // The object that held the exclusive open is reused here in read-only mode, beside the shared
  // opens.
  ASSERT_EQ(exclusive.open(OpenMode::ReadOnly), kNoError);
  ASSERT_EQ(alias.open(OpenMode::Shared), kNoError);
}

TEST_F(Open, ExclusiveOpenConflictsAcrossProcesses) {
  make_file({1});
  // ready carries the child's open result to the parent. done tells the child when to finish, so
  // the exclusive open is held throughout the parent's attempts.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = testing::start_child([&] {
    Connection conn;
    File f(def, buf.bytes(), conn, path);
    int code = f.open(OpenMode::Exclusive);
    char c = code == kNoError ? 'y' : 'n';
    // Exit codes 2 and 3 mark a failed pipe write or read. wait_child expects 0.
    if (write(ready[1], &c, 1) != 1) return 2;
    if (read(done[0], &c, 1) != 1) return 3;
    return 0;
  });
  char c = 0;
  // This blocks until the child has tried its exclusive open.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(open_with(def, OpenMode::Shared), kAccessDenied);
  EXPECT_EQ(open_with(def, OpenMode::ReadOnly), kAccessDenied);
  // Releases the child, which returns and gives up its File.
  ASSERT_EQ(write(done[1], "x", 1), 1);
  EXPECT_EQ(testing::wait_child(child), 0);
  // Once the child has exited, the exclusive open succeeds here, so the lock did not outlive the
  // process.
  EXPECT_EQ(open_with(def, OpenMode::Exclusive), kNoError);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST_F(Open, ReadOnlyRefusesEveryWrite) {
  make_file({1, 2});
  Connection conn;
  File f(def, buf.bytes(), conn, path);
  ASSERT_EQ(f.open(OpenMode::ReadOnly), kNoError);
  EXPECT_TRUE(f.read_only());
  buf = make_item(3, "new");
  EXPECT_EQ(f.add(), kAccessDenied);
  // Reading is allowed: the File is positioned on a record, so put() and erase() have a current
  // record to refuse.
  ASSERT_EQ(f.set(kIdKey), kNoError);
  ASSERT_EQ(f.next(), kNoError);
  EXPECT_EQ(buf.id, 2);
  buf.name = "changed";
  EXPECT_EQ(f.put(), kAccessDenied);
  EXPECT_EQ(f.erase(), kAccessDenied);
  // Neither the refused add nor the refused put wrote: there are still two records, and record 2
  // still reads i2.
  EXPECT_EQ(f.records(), 2);
  ASSERT_EQ(f.get(kIdKey), kNoError);
  EXPECT_EQ(buf.name.view(), "i2");
}

TEST_F(Open, CreateNeverReplacesAFileButClearsALeftoverJournal) {
  make_file({1, 2});
  const std::string before = testing::read_bytes(path);
  Connection conn;
  File f(def, buf.bytes(), conn, path);
  EXPECT_EQ(f.create(), kFileExists);
  EXPECT_EQ(testing::read_bytes(path), before);

  std::filesystem::remove(path);
  // A leftover rollback journal lies beside the path where the new file will go.
  testing::write_bytes(path + "-journal", "not a journal of the new file");
  ASSERT_EQ(f.create(), kNoError) << f.last_error();
  EXPECT_FALSE(f.is_open());
  // create() removed the stale journal, so the driver will not take it for the new file's journal.
  EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  ASSERT_EQ(f.open(), kNoError);
  EXPECT_EQ(f.records(), 0);
  // Calling create() on a File that is open answers kFileAlreadyOpen.
  EXPECT_EQ(f.create(), kFileAlreadyOpen);
}

TEST_F(Open, BadDefinitionsAreRefused) {
  const std::pair<const char*, void (*)(FileDef&)> bad[] = {
      {"field past the record", [](FileDef& d) { d.fields[4].offset = 30; }},
      {"int32 of 2 bytes", [](FileDef& d) { d.fields[0].size = 2; }},
      {"key without components", [](FileDef& d) { d.keys[0].components.clear(); }},
      {"key on a missing field", [](FileDef& d) { d.keys[0].components[0].field = 9; }},
  };
  for (const auto& [what, apply] : bad) {
    FileDef d = testing::item_def();
    apply(d);
    Connection conn;
    File f(d, buf.bytes(), conn, path);
    // The file was never made, yet open() answers kDriverError rather than kFileNotFound, so the
    // definition is checked before the file is looked for.
    EXPECT_EQ(f.create(), kDriverError) << what;
    EXPECT_EQ(f.open(), kDriverError) << what;
  }
}

}  // namespace
}  // namespace tarnuvo::storage
