// The import without its windows: how column texts become stored values, the assignment rules,
// and whole runs into a data folder of the test's own.
#include "import/import_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "import/csv_reader.h"
#include "platform/core/datetime.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "support/temp_folder.h"
#include "support/test_dictionary.h"

namespace tarnuvo::import {
namespace {

// Tests the import away from its windows, first as single conversions and assignment rules, then
// as whole runs into a temporary data folder. store() gives store_target a freshly cleared record
// and reads the field back as text, so each conversion can be checked on its own.
// ImportRunTest::import runs on a procedure thread whose dictionary is set up inside that thread
// and torn down after it. It opens the target file's manager and then the import file, builds the
// columns and applies the pictures and assignments, drives an ImportRun until it ends, and reads
// every stored record back. write_with_python produces CSV files through Python's csv module, so
// the reader is checked against files it did not write itself.
const storage::FileDef& def_of(const char* label) { return *dictionary::find_label(label)->file; }

// Stores `text` into one field of a fresh record; answers the stored text, or "!" + the refusal.
std::string store(const char* label, const char* field, Conversion conversion,
                  std::string_view text) {
  const storage::FileDef& def = def_of(label);
  // The buffer is sized from the definition and cleared first, so every field other than the one
  // under test holds its empty value.
  std::vector<unsigned char> record(def.record_size);
  data::clear_record(def, record.data());
  const int f = def.field_index(field);
  // store_target answers an empty string on success and otherwise the reason for the refusal; the
  // record is written in place.
  std::string why =
      store_target(def.fields[static_cast<size_t>(f)], conversion, text, record.data());
  // The "!" prefix keeps a refusal apart from any stored text, which is how the cases table marks
  // the expected refusals.
  if (!why.empty()) return "!" + why;
  // The field's stored form is read back, so "12,5" comes back as "12.50" and an empty date as "".
  return data::field_text(def.fields[static_cast<size_t>(f)], record.data());
}

// Each case goes through store() into a record of Products. Numbers take a comma as the decimal
// separator and round half away from zero ("12,555" gives 12.56, "-0,125" gives -0.13), and an
// empty number stores zero. PRO:Special takes only whole values within its range ("2,00" gives 2,
// "300" is too large). Dates are given as day numbers, and text keeps its leading spaces but loses
// the trailing ones.
TEST(ImportConversion, NumbersDatesAndTextAsStoredOrRefused) {
  using C = Conversion;
  // The Date conversion reads a day number, not a written date, so the expected text is built with
  // day_number; a written date such as "31/12/2025" is refused below.
  const std::string new_year_eve = std::to_string(day_number(2025, 12, 31));
  const struct {
    const char* field;
    C conversion;
    std::string text;
    const char* stored;  // "!..." : refused, the reason containing the rest
  } cases[] = {
      {"PRO:UnitPrice", C::Number, "12,50", "12.50"},
      {"PRO:UnitPrice", C::Number, "12,5", "12.50"},
      {"PRO:UnitPrice", C::Number, ",5", "0.50"},
      {"PRO:UnitPrice", C::Number, "12,", "12.00"},
      {"PRO:UnitPrice", C::Number, "12,555", "12.56"},  // half away from zero
      {"PRO:UnitPrice", C::Number, "-0,125", "-0.13"},
      {"PRO:UnitPrice", C::Number, "", "0.00"},
      {"PRO:UnitPrice", C::Number, "abc", "!is not a number"},
      {"PRO:UnitPrice", C::Number, "12 EUR", "!is not a number"},
      {"PRO:UnitPrice", C::Number, "123456789012", "!too large"},
      {"PRO:Special", C::Number, "1", "1"},
      {"PRO:Special", C::Number, "1,5", "!not a whole number"},
      {"PRO:Special", C::Number, "2,00", "2"},
      {"PRO:Special", C::Number, "300", "!too large"},
      {"PRO:SpecialPriceValidUntil", C::Date, new_year_eve, "2025-12-31"},
      {"PRO:SpecialPriceValidUntil", C::Date, "", ""},
      {"PRO:SpecialPriceValidUntil", C::Date, "31/12/2025", "!not a date"},
      {"PRO:SpecialPriceValidUntil", C::Date, "99999999999", "!beyond the last date"},
      {"PRO:Product_Code", C::Text, "  P-1  ", "  P-1"},
  };
  for (const auto& c : cases) {
    const std::string got = store("Products", c.field, c.conversion, c.text);
    const std::string want = c.stored;
    // For a refusal, both the reason's substring and the leading "!" are checked, because the
    // substring alone could also match a stored text that happened to contain it.
    if (!want.empty() && want[0] == '!') {
      EXPECT_NE(got.find(want.substr(1)), std::string::npos)
          << c.field << " «" << c.text << "»: " << got;
      EXPECT_EQ(got[0], '!') << c.field << " «" << c.text << "»";
    } else {
      // Stored values must match exactly, padding and decimals included.
      EXPECT_EQ(got, want) << c.field << " «" << c.text << "»";
    }
  }
  // Text longer than its field is cut to it, at a character boundary.
  const std::string long_code = std::string(49, 'x') + "\xC3\xA9" + "yz";
  // Getting back exactly the 49 x's shows that the two-byte sequence, which would only fit in
  // part, is dropped whole along with the "yz" after it.
  EXPECT_EQ(store("Products", "PRO:Product_Code", C::Text, long_code), std::string(49, 'x'));
}

// Automatic assignment matches a column's header text against a target's name regardless of case,
// or against the part of the name after the colon, and it leaves targets that are already assigned
// alone. Here only Price and PRO:Special get a new column, so the count is 2.
TEST(ImportLists, AutoMatchesNamesAndTheirPartAfterTheColon) {
  std::vector<ImportColumn> columns(4);
  const char* values[] = {"product_code", "PRICE", "Special", "Price"};
  for (size_t i = 0; i < columns.size(); ++i) {
    // Columns are named Field_1 to Field_4 as build_columns names them, and their header texts go
    // into VALUE.
    columns[i].FIELD = "Field_" + std::to_string(i + 1);
    columns[i].VALUE = values[i];
  }
  std::vector<TargetRow> targets = target_rows(product_import());
  // Target 0 is given Field_4 by hand, so the "product_code" column, which would otherwise match
  // it, is not taken.
  assign(targets[0], columns[3]);  // Product_Code keeps what it has
  EXPECT_EQ(auto_assign(columns, targets), 2);
  EXPECT_EQ(targets[0].SOURCEFIELD, "Field_4");
  EXPECT_EQ(targets[6].FIELD, "Price");
  // Both "PRICE" (Field_2) and "Price" (Field_4) match; the earlier column wins.
  EXPECT_EQ(targets[6].SOURCEFIELD, "Field_2");  // the first column that matches
  EXPECT_EQ(targets[7].FIELD, "PRO:Special");
  EXPECT_EQ(targets[7].SOURCEFIELD, "Field_3");
  // A match on the part after the colon sets EQUALS to "=".
  EXPECT_EQ(targets[7].EQUALS, "=");
  // target_of and column_of answer the index on the other side of an assignment: target 6 for
  // column 1, column 2 for target 7.
  EXPECT_EQ(target_of(targets, columns[1]), 6);
  EXPECT_EQ(column_of(columns, targets[7]), 2);
  std::vector<TargetRow> none = target_rows(customer_import());
  // None of these header texts names a Customers target, so nothing is assigned and any_assigned
  // stays false.
  EXPECT_EQ(auto_assign(columns, none), 0);
  EXPECT_FALSE(any_assigned(none));
}

// A data folder and a procedure thread with its own managers of it.
class ImportRunTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder as the data folder, so files such as Customers.isam
  // start out absent.
  void SetUp() override { folder_ = temp_.path(); }

  // The file is written in binary so that "\r\n" and other bytes reach the reader unchanged; the
  // full path is returned.
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The dictionary is initialised inside the started thread because its managers belong to that
  // thread. Because an ASSERT inside body only returns from body, the import file is still closed
  // and the dictionary still killed afterwards, so the next call starts fresh.
  void on_thread(std::function<void()> body) {
    const std::string folder = folder_.string();
    ASSERT_NE(ui::start(
                  [folder, body = std::move(body)] {
                    test_support::init_dictionary_in(folder);
                    body();
                    Close_Import_File();
                    dictionary::Kill_Dictionary();
                  },
                  0),
              0);
    // Waits up to 30 seconds for the procedure thread, so a run that hangs fails the test instead
    // of blocking it.
    ASSERT_TRUE(ui::join_procedure_threads(std::chrono::seconds(30)));
  }

  // Imports the file into `kind` with the columns assigned by name ("CUS:Name" -> "Field_1") and
  // the pictures given by column; answers the finished run's summary and the file's records.
  struct Outcome {
    // If the body stops early on a failed assertion, the state stays Running and every check on
    // the state fails visibly.
    ImportRun::State state = ImportRun::State::Running;
    int64_t added = 0;
    int32_t stop_line = 0;
    std::string summary;
    std::vector<std::string> records;  // the fields asked for, "|"-joined, in file order
    std::vector<std::vector<std::string>> fields;  // the same, field by field
  };
  Outcome import(const ImportKind& kind, const std::string& path,
                 std::vector<std::pair<std::string, std::string>> assigned, bool strip,
                 std::vector<std::string> shown, std::vector<std::string> pictures = {}) {
    Outcome out;
    on_thread([&] {
      // The manager of the kind's own file is opened first; anything other than Benign ends the
      // body.
      data::FileManager* fm = dictionary::FileManager_of(kind.label);
      ASSERT_EQ(fm->Open(), data::Level::Benign);
      // The answered size must be positive, and it is handed on to the run below.
      const int32_t size = Open_Import_File(path);
      ASSERT_GT(size, 0);
      // The columns are built from the opened file's lines, as the last test of this file shows.
      std::vector<ImportColumn> columns = build_columns();
      // Pictures go by column index; an empty entry keeps the picture found in the file, and
      // entries beyond the last column are ignored.
      for (size_t i = 0; i < pictures.size() && i < columns.size(); ++i)
        if (!pictures[i].empty()) set_picture(columns[i], pictures[i]);
      std::vector<TargetRow> targets = target_rows(kind);
      // Assignments go by target name, and a name that matches no target assigns nothing.
      for (const auto& [target, column] : assigned)
        for (TargetRow& t : targets)
          if (t.FIELD == target) t.SOURCEFIELD = column;
      // strip makes the run leave out the first line as a header, as the header test shows.
      ImportRun run(kind, *fm, columns, targets, size, strip);
      // If Start answers false, no step runs. Otherwise each Step works until its 50 ms deadline
      // and answers true while the run has more to do.
      if (run.Start())
        while (run.Step(std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) {
        }
      out.state = run.state();
      out.added = run.added();
      out.stop_line = run.stop_line();
      out.summary = run.Summary();
      storage::File& file = fm->file();
      // From set(-1), next() is called until it stops answering kNoError, collecting the asked-for
      // fields of each record it reads.
      file.set(-1);
      while (file.next() == storage::kNoError) {
        std::string r;
        std::vector<std::string> fields;
        for (const std::string& f : shown) {
          // Each name in shown must be a field of the file, because the answer is dereferenced
          // without a check.
          fields.push_back(*data::get_field_text(fm->def(), fm->buffer(), f));
          r += (r.empty() ? "" : "|") + fields.back();
        }
        out.records.push_back(r);
        out.fields.push_back(std::move(fields));
      }
      fm->Close();
    });
    return out;
  }

  // Writes `rows` as a CSV file through Python's csv module: `quoting` one of its QUOTE_
  // constants, `encoding` a Python codec, `terminator` the line end; answers the file's path.
  std::string write_with_python(const std::string& name,
                                const std::vector<std::vector<std::string>>& rows,
                                const std::string& quoting, const std::string& encoding,
                                const std::string& terminator) {
    // Every byte becomes two lowercase hex digits, for example "A," becomes "412c". Newlines,
    // quotes, commas and non-ASCII bytes therefore pass through the rows file and the command line
    // untouched.
    auto hex = [](std::string_view text) {
      static const char* digits = "0123456789abcdef";
      std::string out;
      for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
      }
      return out;
    };
    std::string data;
    for (const auto& row : rows) {
      // Each value is prefixed with "x" so that an empty value still yields a token and split(' ')
      // keeps the column count; the script drops that first character before decoding.
      for (size_t i = 0; i < row.size(); ++i) data += (i ? " x" : "x") + hex(row[i]);
      data += "\n";
    }
    write("rows.txt", data);
    // The script opens the file with newline='' so the writer's own line terminator is written as
    // given, and it decodes the terminator from hex so that CR and CRLF survive the command line.
    write("write_csv.py",
          "import csv, sys\n"
          "path, quoting, encoding, end = sys.argv[1:5]\n"
          "with open(path, 'w', newline='', encoding=encoding) as f:\n"
          "    w = csv.writer(f, quoting=getattr(csv, quoting), lineterminator=bytes.fromhex(end)"
          ".decode())\n"
          "    for line in open(sys.argv[5]).read().split('\\n'):\n"
          "        if line:\n"
          "            w.writerow([bytes.fromhex(t[1:]).decode() for t in line.split(' ')])\n");
    const std::string path = (folder_ / name).string();
    // Paths are single-quoted because the folder may hold spaces; the quoting constant, the codec
    // name and the hex terminator need no quotes.
    const std::string command = "python3 '" + (folder_ / "write_csv.py").string() + "' '" + path +
                                "' " + quoting + " " + encoding + " " + hex(terminator) + " '" +
                                (folder_ / "rows.txt").string() + "'";
    // A nonzero exit status fails the test, but the path is still returned, so the import that
    // follows reports its own failure.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  test_support::TempFolder temp_{"import_run"};
  std::filesystem::path folder_;
};

// Files as spreadsheets and scripts write them, through Python's csv module in each of its
// quoting styles, line ends and encodings: every value lands in its own field, whole.
TEST_F(ImportRunTest, PythonWrittenFilesStoreEveryValueInItsField) {
  // Six writing styles, each a file holding the header plus these rows, imported with strip on.
  // Rows whose values are all empty, whether quoted or not, add no record, so 4 of the 6 data rows
  // are stored. Values with embedded line ends, quotes and commas land whole in their own fields.
  const std::vector<std::string> header = {"Name",   "Address", "ZIP",     "TAX_ID",
                                           "Phone2", "Note",    "Discount"};
  const std::vector<std::vector<std::string>> data = {
      {"Acme, Inc.", "1 Main St\nSuite 5", "12345", "TX-1", "10", "He said \"hi\"", "5"},
      {"", "", "", "", "", "", ""},  // a spreadsheet's empty row
      {"Caf\xC3\xA9 \xC3\x9C"
       "ber \xE2\x82\xAC",
       "Line one\r\nLine two", "9999", "", "", "", ""},
      {"", ""},
      {"Bob", "", "", "", "", "multi\nline\nnote", "0"},
      {"Zed", "\"quoted\", and, commas", "1", "T,2", "", "", "3"},
  };
  std::vector<std::vector<std::string>> rows = {header};
  rows.insert(rows.end(), data.begin(), data.end());
  // The third row's empty Discount comes back as "0" because the field is a number; its empty text
  // fields stay empty.
  const std::vector<std::vector<std::string>> stored = {
      {"Acme, Inc.", "1 Main St\nSuite 5", "12345", "TX-1", "10", "He said \"hi\"", "5"},
      {"Caf\xC3\xA9 \xC3\x9C"
       "ber \xE2\x82\xAC",
       "Line one\r\nLine two", "9999", "", "", "", "0"},
      {"Bob", "", "", "", "", "multi\nline\nnote", "0"},
      {"Zed", "\"quoted\", and, commas", "1", "T,2", "", "", "3"},
  };
  const std::vector<std::pair<std::string, std::string>> assigned = {
      {"CUS:Name", "Field_1"},    {"CUS:Address", "Field_2"}, {"CUS:ZIP", "Field_3"},
      {"CUS:TAX_ID", "Field_4"},  {"CUS:Phone2", "Field_5"},  {"CUS:Note", "Field_6"},
      {"CUS:Discount", "Field_7"}};
  // (With CR alone as the line end, QUOTE_MINIMAL leaves a field holding LF unquoted: no reader,
  // Python's own included, can tell that file's lines apart, so CR goes with QUOTE_ALL here.)
  const struct {
    const char* quoting;
    const char* encoding;
    const char* end;
  } styles[] = {
      {"QUOTE_MINIMAL", "utf-8", "\r\n"}, {"QUOTE_ALL", "utf-8-sig", "\n"},
      {"QUOTE_ALL", "cp1252", "\r"},      {"QUOTE_ALL", "cp1252", "\r\n"},
      {"QUOTE_MINIMAL", "cp1252", "\n"},  {"QUOTE_ALL", "utf-8", "\r"},
  };
  int n = 0;
  for (const auto& style : styles) {
    // The label names the line end: CRLF, CR alone or LF.
    const std::string what = std::string(style.quoting) + " " + style.encoding + " " +
                             (style.end[0] == '\r' ? (style.end[1] ? "CRLF" : "CR") : "LF");
    // Each style gets its own file, c1.csv to c6.csv.
    const std::string path = write_with_python("c" + std::to_string(++n) + ".csv", rows,
                                               style.quoting, style.encoding, style.end);
    Outcome out = import(customer_import(), path, assigned, true,
                         {"CUS:Name", "CUS:Address", "CUS:ZIP", "CUS:TAX_ID", "CUS:Phone2",
                          "CUS:Note", "CUS:Discount"});
    EXPECT_EQ(out.state, ImportRun::State::Completed) << what << ": " << out.summary;
    // The summary counts only the 4 stored records; the skipped empty rows and the stripped header
    // are not counted.
    EXPECT_EQ(out.summary, "Process Completed: 4 records were added.") << what;
    EXPECT_EQ(out.fields, stored) << what;
    // Removing the data file lets the next style start from no records, so out.fields holds only
    // that run's records.
    std::filesystem::remove(folder_ / "Customers.isam");
  }
}

// Quoted values with line ends inside them, one holding an empty line, must not shift the later
// columns: the prices after them still convert. A code of three commas is stored as it is, and an
// empty price stores 0.00.
TEST_F(ImportRunTest, PythonWrittenProductsKeepTheirPricesAfterAMultiLineDescription) {
  const std::vector<std::vector<std::string>> rows = {
      {"P-1", "Blue box\nlarge", "12,50", "2 weeks"},
      {",,,", "", "", ""},
      {"P-2", "Red\n\nround", "3", "1 week"},
  };
  const std::string path = write_with_python("p.csv", rows, "QUOTE_MINIMAL", "utf-8", "\r\n");
  Outcome out = import(product_import(), path,
                       {{"Product_Code", "Field_1"},
                        {"Description", "Field_2"},
                        {"Price", "Field_3"},
                        {"PRO:ETA", "Field_4"}},
                       false, {"PRO:Product_Code", "PRO:Description", "PRO:UnitPrice", "PRO:ETA"});
  EXPECT_EQ(out.state, ImportRun::State::Completed) << out.summary;
  // "12,50" and "3" come back in the stored form "12.50" and "3.00".
  EXPECT_EQ(out.fields,
            (std::vector<std::vector<std::string>>{{"P-1", "Blue box\nlarge", "12.50", "2 weeks"},
                                                   {",,,", "", "0.00", ""},
                                                   {"P-2", "Red\n\nround", "3.00", "1 week"}}));
}

// Messages name the file's own lines, also after a record of several lines; a quote that never
// closes stops the run at the line where it opened.
TEST_F(ImportRunTest, LinesNamedAfterMultiLineRecordsAndAQuoteNeverClosed) {
  const struct {
    std::string file;
    int64_t added;
    int32_t line;
    std::string says;
  } cases[] = {
      {"Ann,\"1 Main St\nSuite 5\",5\r\nBob,x,abc\r\n", 1, 3, "«abc» is not a number"},
      {"Ann,a,5\nBob,b,6\nCid,\"c\n,7\nDan,d,8\n", 2, 3,
       "the quote opened in line 3 is not closed"},
  };
  for (const auto& c : cases) {
    const std::string path = write("q.csv", c.file);
    Outcome out =
        import(customer_import(), path,
               {{"CUS:Name", "Field_1"}, {"CUS:Address", "Field_2"}, {"CUS:Discount", "Field_3"}},
               false, {"CUS:Name"});
    EXPECT_EQ(out.state, ImportRun::State::Stopped) << c.file;
    EXPECT_EQ(out.added, c.added) << c.file;
    EXPECT_EQ(out.stop_line, c.line) << c.file;
    // rfind with position 0 tests that the summary starts with the stop line's prefix.
    EXPECT_EQ(out.summary.rfind("The import stopped at line " + std::to_string(c.line) + ": ", 0),
              0u)
        << out.summary;
    EXPECT_NE(out.summary.find(c.says), std::string::npos) << out.summary;
    // Each case starts again with an empty Customers file.
    std::filesystem::remove(folder_ / "Customers.isam");
  }
}

// Text longer than its field is cut as before, and the closing message says so.
TEST_F(ImportRunTest, TextsCutToFitAreCountedInTheClosingMessage) {
  const std::string path =
      write("c.csv", "Ann,12345\n" + std::string(300, 'n') + ",12345-6789\nBob,1\n");
  Outcome out = import(customer_import(), path, {{"CUS:Name", "Field_1"}, {"CUS:ZIP", "Field_2"}},
                       false, {"CUS:Name", "CUS:ZIP"});
  EXPECT_EQ(out.state, ImportRun::State::Completed);
  EXPECT_EQ(out.fields, (std::vector<std::vector<std::string>>{
                            {"Ann", "12345"}, {std::string(254, 'n'), "12345-678"}, {"Bob", "1"}}));
  // The summary's parts are joined with "|": the count of added records, then the count of cuts.
  EXPECT_EQ(out.summary,
            "Process Completed: 3 records were added.|Texts cut to fit: 2, the first in line 2, "
            "Field_1 into CUS:Name.");
}

// A fraction in a whole-number field is refused with its line and text, never rounded.
TEST_F(ImportRunTest, FractionInAWholeNumberFieldStopsTheRun) {
  const std::string path = write("c.csv", "Ann,7\nBob,\"7,0\"\nCid,\"7,5\"\nDan,8\n");
  Outcome out =
      import(customer_import(), path, {{"CUS:Name", "Field_1"}, {"CUS:Discount", "Field_2"}}, false,
             {"CUS:Name", "CUS:Discount"});
  EXPECT_EQ(out.state, ImportRun::State::Stopped);
  EXPECT_EQ(out.records, (std::vector<std::string>{"Ann|7", "Bob|7"}));
  EXPECT_NE(out.summary.find("line 3: Field_2 into CUS:Discount: «7,5» is not a whole number"),
            std::string::npos)
      << out.summary;
}

// The header is stripped, so its "Discount" text is never converted. The file's ID column of 77 is
// ignored and CUS:ID is numbered anew, and an empty Discount stores 0.
TEST_F(ImportRunTest, HeaderStrippedNumbersNewAndIdColumnIgnored) {
  const std::string path = write("c.csv",
                                 "Name,Email,ID,Discount\nAnn,ann@x.example,77,5\n"
                                 "\"Bob, Jr.\",bob@x.example,77,\n");
  const auto assigned =
      std::vector<std::pair<std::string, std::string>>{{"CUS:Name", "Field_1"},
                                                       {"CUS:Email", "Field_2"},
                                                       {"CUS:ID", "Field_3"},
                                                       {"CUS:Discount", "Field_4"}};
  // The header's "Discount" is never read as a number.
  Outcome first = import(customer_import(), path, assigned, true,
                         {"CUS:ID", "CUS:Name", "CUS:Email", "CUS:Discount"});
  EXPECT_EQ(first.state, ImportRun::State::Completed);
  EXPECT_EQ(first.added, 2);
  EXPECT_EQ(first.records,
            (std::vector<std::string>{"1|Ann|ann@x.example|5", "2|Bob, Jr.|bob@x.example|0"}));
  EXPECT_NE(first.summary.find("2 records were added"), std::string::npos) << first.summary;
  // The same file imported again appends records 3 and 4; the numbering continues and nothing is
  // merged with the records already there.
  Outcome again = import(customer_import(), path, assigned, true, {"CUS:ID", "CUS:Name"});
  EXPECT_EQ(again.records,
            (std::vector<std::string>{"1|Ann", "2|Bob, Jr.", "3|Ann", "4|Bob, Jr."}));
}

TEST_F(ImportRunTest, RangeErrorStopsAtItsLineAndKeepsTheLinesBefore) {
  const std::string path = write("c.csv", "Ann,5\nBob,10\nCid,150\nDan,1\n");
  Outcome out = import(customer_import(), path,
                       {{"CUS:Name", "Field_1"}, {"CUS:Discount", "Field_2"}}, false, {"CUS:Name"});
  EXPECT_EQ(out.state, ImportRun::State::Stopped);
  EXPECT_EQ(out.added, 2);
  EXPECT_EQ(out.stop_line, 3);
  EXPECT_EQ(out.records, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_NE(out.summary.find("line 3: Range Error in CUS:Discount"), std::string::npos)
      << out.summary;
}

TEST_F(ImportRunTest, ValuesThatDoNotConvertStopTheRunNamingLineColumnAndText) {
  const struct {
    std::string file;
    std::vector<std::string> pictures;
    int32_t line;
    std::string says;
  } cases[] = {
      {"P1,12,50\nP2,abc\n", {}, 2, "Field_2 into PRO:UnitPrice: «abc» is not a number"},
      {"P1,1\n\nP2,x\n", {}, 3, "«x» is not a number"},  // line numbers count empty lines
      {"P1,31/12/2025\n", {"", "@S1000"}, 1, "«31/12/2025» is not a date"},
      {"P1,2025-31-12\n",
       {"", "@D6"},
       1,
       "Field_2 «2025-31-12» cannot be read with the picture @D6"},
      {"P1,1\n" + std::string(16001, 'x') + "\n", {}, 2, "longer than 16000 bytes"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = write("p" + std::to_string(++n) + ".csv", c.file);
    // Two pictures mark the date cases, which assign Field_2 to the date target instead of Price.
    const bool date = c.pictures.size() > 1;
    Outcome out = import(
        product_import(), path,
        {{"Product_Code", "Field_1"}, {date ? "PRO:SpecialPriceValidUntil" : "Price", "Field_2"}},
        false, {"PRO:Product_Code"}, c.pictures);
    EXPECT_EQ(out.state, ImportRun::State::Stopped) << c.file;
    EXPECT_EQ(out.stop_line, c.line) << c.file;
    EXPECT_NE(out.summary.find(c.says), std::string::npos) << out.summary;
    // Only the records the run reports as added are in the file.
    EXPECT_EQ(out.records.size(), static_cast<size_t>(out.added));
    // Each case starts again with an empty Products file.
    std::filesystem::remove(folder_ / "Products.isam");
  }
}

TEST_F(ImportRunTest, PricesWithACommaDatesThroughAPictureAndShortLines) {
  // The empty line and the line of spaces add no record, and "P2" with two values leaves the date
  // and unit empty. Its CRLF line end sits among LF ends. @D6 reads 31/12/2025 as day, month,
  // year, giving 2025-12-31.
  const std::string path =
      write("p.csv", "P1,\"12,50\",31/12/2025,Box\n\n   \nP2,\"3,5\"\r\nP3,7,01/02/2026,Bag\n");
  Outcome out =
      import(product_import(), path,
             {{"Product_Code", "Field_1"},
              {"Price", "Field_2"},
              {"PRO:SpecialPriceValidUntil", "Field_3"},
              {"Unit", "Field_4"}},
             false, {"PRO:Product_Code", "PRO:UnitPrice", "PRO:SpecialPriceValidUntil", "PRO:UNIT"},
             {"", "", "@D6"});
  EXPECT_EQ(out.state, ImportRun::State::Completed) << out.summary;
  EXPECT_EQ(out.records, (std::vector<std::string>{"P1|12.50|2025-12-31|Box", "P2|3.50||",
                                                   "P3|7.00|2026-02-01|Bag"}));
}

TEST_F(ImportRunTest, ColumnsTakeTheirPictureFromTheSecondLine) {
  const std::string path = write("p.csv", "Code,Price,Name,Note\n\"P1\",12,\"Box\"\n");
  std::vector<ImportColumn> columns;
  on_thread([&] {
    ASSERT_GT(Open_Import_File(path), 0);
    columns = build_columns();
    // After building the columns, the import file is positioned back on its first line.
    EXPECT_EQ(Import_Line(), "Code,Price,Name,Note");  // back on line 1
  });
  ASSERT_EQ(columns.size(), 4u);
  const char* pictures[] = {"@S1000", "@N30.9", "@S1000", "@S1000"};
  const char* shown[] = {"Alpha-num", "Numeric", "Alpha-num", "Alpha-num"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(columns[i].FIELD, "Field_" + std::to_string(i + 1));
    EXPECT_EQ(columns[i].PICTURE, pictures[i]) << i;
    EXPECT_EQ(columns[i].DISPLAYPICTURE, shown[i]) << i;
  }
  EXPECT_EQ(columns[3].VALUE, "Note");
}

}  // namespace
}  // namespace tarnuvo::import
