// The CSV line reader: the splitter's fields and codes, numbers with a decimal comma, pictures,
// decoding of the file's text, and stepping through the lines of a real file.
#include "import/csv_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/globals.h"
#include "platform/core/datetime.h"
#include "support/temp_folder.h"

namespace tarnuvo::import {
namespace {

using Fields = std::vector<std::pair<int, std::string>>;

Fields split_all(std::string_view line) {
  Fields out;
  int32_t pos = 1;
  std::string field;
  for (int guard = 0; guard < 20; ++guard) {
    const int kind = split_field(line, pos, field);
    out.emplace_back(kind, field);
    if (kind == kNoField) break;
  }
  return out;
}

TEST(CsvSplitter, LinesGiveTheirFieldsAndCodes) {
  const struct {
    std::string line;
    Fields fields;
  } cases[] = {
      {R"("a,b",c)", {{1, "a,b"}, {2, "c"}, {0, ""}}},
      {R"("He said ""hi""",x)", {{1, "He said \"hi\""}, {2, "x"}, {0, ""}}},
      {"a,,b", {{2, "a"}, {2, ""}, {2, "b"}, {0, ""}}},
      {"a,b,", {{2, "a"}, {2, "b"}, {0, ""}}},
      {"   ", {{0, ""}}},
      {"a,b,   ", {{2, "a"}, {2, "b"}, {0, ""}}},
      // After the closing quote everything up to the comma is skipped: columns never shift.
      {R"("abc"x,d)", {{1, "abc"}, {2, "d"}, {0, ""}}},
      {R"("abc",d)", {{1, "abc"}, {2, "d"}, {0, ""}}},
      {R"("abc")", {{1, "abc"}, {0, ""}}},
      {R"( "x",y)", {{2, R"( "x")"}, {2, "y"}, {0, ""}}},
      {R"("open, never closed)", {{1, "open, never closed"}, {0, ""}}},
      {R"(a "b" c, d )", {{2, R"(a "b" c)"}, {2, " d "}, {0, ""}}},
      {R"("",x)", {{1, ""}, {2, "x"}, {0, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_all(c.line), c.fields) << c.line;
}

TEST(CsvSplitter, FieldIsCutAtFourThousandBytesOnACharacterBoundary) {
  std::string line = std::string(3999, 'a') + "\xC3\xA9" + "tail,next";
  Fields f = split_all(line);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].second, std::string(3999, 'a'));
  EXPECT_EQ(f[1].second, "next");
}

TEST(CsvNumbers, DecimalCommaAndWhatIsRefused) {
  const struct {
    const char* text;
    std::optional<std::string> number;
  } cases[] = {
      {"12,5", "12.5"},
      {",5", "0.5"},
      {"12,", "12"},
      {"", ""},
      {"   ", ""},
      {"-3,25", "-3.25"},
      {"12.50", "12.50"},
      {" 7 ", "7"},
      {"+4", "4"},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"-", std::nullopt},
      {",", std::nullopt},
      {"1.234,5", std::nullopt},
      {"1,234.50", std::nullopt},
      {"1 234", std::nullopt},
      {"$12", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.text), c.number) << "«" << c.text << "»";
}

TEST(CsvPictures, AcceptedAndRefused) {
  for (const char* good : {"@N10.2", "@d6", "@S1000", "@P###-###P", "@k##K", "@T1", "@e12.3"})
    EXPECT_TRUE(picture_is_valid(good)) << good;
  for (const char* bad : {"S20", "@X5", "@S", "@", "", "N10.2", "@ S20"})
    EXPECT_FALSE(picture_is_valid(bad)) << bad;
  EXPECT_EQ(Valid_Import_Picture("@n9"), 0);
  EXPECT_EQ(Valid_Import_Picture("S20"), 5);  // after its message (written to stderr here)
}

// The records of a text as the reader gives them: (line number, text, bytes), and whether a
// quote was left open (its line) at the end.
struct Read {
  int32_t number;
  std::string text;
  uint32_t bytes;
};
std::vector<Read> read_all(std::string bytes, int32_t* open_quote = nullptr) {
  ImportText t(std::move(bytes));
  std::vector<Read> out;
  ImportRecord r;
  std::string text;
  for (size_t i = 0; t.record(i, r); ++i) {
    t.text(r, text);
    out.push_back({r.number, text, r.bytes});
    if (open_quote) *open_quote = r.open_quote;
  }
  return out;
}
bool operator==(const Read& a, const Read& b) {
  return a.number == b.number && a.text == b.text && a.bytes == b.bytes;
}
std::ostream& operator<<(std::ostream& o, const Read& r) {
  return o << "{" << r.number << ", «" << r.text << "», " << r.bytes << "}";
}

TEST(CsvText, RecordsAcrossLineEndsInQuotesEmptyAndBareCommaLinesSkipped) {
  const struct {
    std::string file;
    std::vector<Read> records;
  } cases[] = {
      // A byte-order mark; LF, CR LF and CR alone end lines; blank lines are no record but their
      // bytes count with the next one, so the records add up to the file's size.
      {"\xEF\xBB\xBF"
       "a,b\r\n\r\n   \nc\n\nd",
       {{1, "a,b", 8}, {4, "c", 8}, {6, "d", 2}}},
      {"a,1\rb,2\r\rc,3", {{1, "a,1", 4}, {2, "b,2", 4}, {4, "c,3", 4}}},
      // A quoted field runs across line ends; the next record's number is its own line's.
      {"\"1 Main St\nSuite 5\",x\r\ny,\"p\r\nq\"\r\nz\n",
       {{1, "\"1 Main St\nSuite 5\",x", 23}, {3, "y,\"p\r\nq\"", 10}, {5, "z", 2}}},
      // Doubled quotes do not end the field; a quote inside a plain field opens nothing.
      {"\"He said \"\"hi\"\"\nthen left\",1\nab\"c,2\n",
       {{1, "\"He said \"\"hi\"\"\nthen left\",1", 29}, {3, "ab\"c,2", 7}}},
      // Rows of empty fields, quoted or not, are no record.
      {",,,\n\"\",\"\"\r\n , ,\nv\n,,\n", {{4, "v", 18}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_all(c.file), c.records) << c.file;
}

TEST(CsvText, QuoteLeftOpenRunsToTheEndAndNamesItsLine) {
  int32_t open = -1;
  std::vector<Read> got = read_all("a,1\nb,\"2\nc,3\nd\n", &open);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].number, 2);
  EXPECT_EQ(got[1].text, "b,\"2\nc,3\nd\n");
  EXPECT_EQ(open, 2);
  // A quote that closes leaves none open.
  read_all("\"x\ny\"\n", &open);
  EXPECT_EQ(open, 0);
}

TEST(CsvText, FileThatIsNotUtf8IsReadAsWindows1252) {
  ImportText latin(
      "Caf\xE9,\x80"
      "5\n");
  EXPECT_TRUE(latin.windows_1252());
  ImportRecord r;
  std::string text;
  ASSERT_TRUE(latin.record(0, r));
  latin.text(r, text);
  EXPECT_EQ(text,
            "Caf\xC3\xA9,\xE2\x82\xAC"
            "5");
  ImportText utf8("Caf\xC3\xA9\n");
  EXPECT_FALSE(utf8.windows_1252());
  ASSERT_TRUE(utf8.record(0, r));
  utf8.text(r, text);
  EXPECT_EQ(text, "Caf\xC3\xA9");
  // A character split across the reader's chunks is still UTF-8.
  std::string long_utf8 = std::string(65535, 'a') + "\xC3\xA9\n";
  EXPECT_FALSE(ImportText(long_utf8).windows_1252());
}

TEST(CsvText, StepsBackOverManyRecordsToTheRightOne) {
  std::string file;
  for (int i = 1; i <= 1000; ++i)
    file += (i % 7 == 0 ? "\"q\n" : "") + std::to_string(i) + (i % 7 == 0 ? "\"" : "") + ",x\n";
  ImportText t(file);
  ImportRecord r;
  std::string text;
  ASSERT_TRUE(t.record(999, r));
  EXPECT_FALSE(t.record(1000, r));
  for (size_t i : {998u, 500u, 13u, 0u, 700u}) {
    ASSERT_TRUE(t.record(i, r)) << i;
    t.text(r, text);
    const int n = static_cast<int>(i) + 1;
    EXPECT_EQ(text,
              (n % 7 == 0 ? "\"q\n" : "") + std::to_string(n) + (n % 7 == 0 ? "\"" : "") + ",x")
        << i;
    EXPECT_EQ(r.number, n + (n - 1) / 7) << i;
  }
}

// The process's resident memory, now and at its peak since the last reset (Linux).
int64_t status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::strlen(key)));
  return -1;
}
int64_t resident_bytes() { return status_kb("VmRSS:") * 1024; }
int64_t peak_resident_bytes() { return status_kb("VmHWM:") * 1024; }
bool reset_peak_memory() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

class CsvFile : public ::testing::Test {
 protected:
  void SetUp() override { path_ = temp_.file("reader.csv"); }
  void TearDown() override { Close_Import_File(); }
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  test_support::TempFolder temp_{"csv_reader"};
  std::filesystem::path path_;
};

TEST_F(CsvFile, NextPreviousAndRewindStepThroughTheLines) {
  write("one\n\ntwo,2\nthree\n");
  ASSERT_EQ(Open_Import_File(path_.string()), 17);
  EXPECT_EQ(Import_File_Name, path_.string());
  EXPECT_EQ(Previous_Import_Line(), 0);  // before the first line
  EXPECT_EQ(Next_Import_Line(), 4);
  EXPECT_EQ(Previous_Import_Line(), 0);  // on the first line: nothing changes
  EXPECT_EQ(Import_Line(), "one");
  EXPECT_EQ(Next_Import_Line(), 7);  // the empty line is skipped, its byte counted here
  EXPECT_EQ(Import_Line_Number(), 3);
  EXPECT_EQ(Next_Import_Line(), 6);
  EXPECT_EQ(Next_Import_Line(), 0);  // the end: still on "three"
  EXPECT_EQ(Import_Line(), "three");
  EXPECT_GT(Previous_Import_Line(), 0);
  EXPECT_EQ(Import_Line(), "two,2");
  ASSERT_EQ(Next_Import_Field(), kPlainField);
  EXPECT_EQ(Import_Field, "two");
  EXPECT_GT(Next_Import_Line(), 0);
  EXPECT_EQ(Import_Line(), "three");
  Rewind_Import_File(true);
  EXPECT_GT(Next_Import_Line(), 0);
  EXPECT_EQ(Import_Line(), "one");
}

TEST_F(CsvFile, MissingAndEmptyFilesOpenNothing) {
  EXPECT_EQ(Open_Import_File(path_.string()), 0);  // "Cannot OPEN" (stderr here)
  EXPECT_FALSE(Import_File_Opened());
  write("");
  EXPECT_EQ(Open_Import_File(path_.string()), 0);
  EXPECT_FALSE(Import_File_Opened());
  EXPECT_EQ(Next_Import_Line(), 0);
}

// A named pipe (or any file that is not a regular file) is refused at once, before anything
// could wait for a writer that never comes.
TEST_F(CsvFile, NamedPipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  auto opened = std::async(std::launch::async, [this] {
    const int32_t size = Open_Import_File(path_.string());
    const bool open = Import_File_Opened();
    Close_Import_File();
    return std::make_pair(size, open);
  });
  const bool answered = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!answered) {
    // Let the blocked open go on, so the thread ends and the test can fail.
    int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    opened.wait();
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(answered) << "the open waited for a writer of the pipe";
  EXPECT_EQ(opened.get(), std::make_pair(0, false));
}

// Reading a large file of short lines holds a bounded amount of memory: the file is not copied
// whole, nor its lines one by one.
TEST_F(CsvFile, LargeFileOfShortLinesIsReadInBoundedMemory) {
  constexpr size_t kLines = 4'000'000;  // 2 bytes each: 8 MB
  {
    std::ofstream out(path_, std::ios::binary);
    std::string block;
    for (int i = 0; i < 4096; ++i) block += (i % 2 ? "2\n" : "1\n");
    for (size_t written = 0; written < kLines; written += 4096) out << block;
  }
  const auto file_bytes = static_cast<int64_t>(std::filesystem::file_size(path_));
  ASSERT_TRUE(reset_peak_memory());
  const int64_t before = resident_bytes();
  ASSERT_EQ(Open_Import_File(path_.string()), file_bytes);
  size_t lines = 0;
  while (Next_Import_Line() > 0) {
    if (Next_Import_Field() != kPlainField) break;
    ++lines;
  }
  EXPECT_EQ(lines, 4'001'792u);
  for (int i = 0; i < 1001; ++i) ASSERT_GT(Previous_Import_Line(), 0);
  EXPECT_EQ(Import_Line(), "1");
  Close_Import_File();
  const int64_t grown = peak_resident_bytes() - before;
  EXPECT_LT(grown, file_bytes / 4) << "peak memory grew by " << (grown >> 20) << " MB for a "
                                   << (file_bytes >> 20) << " MB file";
}

TEST_F(CsvFile, DeformatThroughThePictureOncePerField) {
  write("31/12/2025,31/12/2025,(012) 3456,abc\n");
  ASSERT_GT(Open_Import_File(path_.string()), 0);
  ASSERT_GT(Next_Import_Line(), 0);
  Next_Import_Field();
  ASSERT_TRUE(Deformat_Import_Field("@D6"));
  EXPECT_EQ(Import_Field, std::to_string(day_number(2025, 12, 31)));
  EXPECT_TRUE(Deformat_Import_Field("@D6"));  // once only: the day number stays
  EXPECT_EQ(Import_Field, std::to_string(day_number(2025, 12, 31)));
  Next_Import_Field();
  EXPECT_TRUE(Deformat_Import_Field("@S1000"));  // text and number pictures change nothing
  EXPECT_EQ(Import_Field, "31/12/2025");
  Next_Import_Field();
  EXPECT_TRUE(Deformat_Import_Field("@P(###) ####P"));
  EXPECT_EQ(Import_Field, "123456");
  Next_Import_Field();
  std::string why;
  EXPECT_FALSE(Deformat_Import_Field("@D6", &why));
  EXPECT_EQ(Import_Field, "abc");
  EXPECT_FALSE(why.empty());
}

}  // namespace
}  // namespace tarnuvo::import
