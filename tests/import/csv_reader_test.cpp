// The CSV line reader: the splitter's fields and codes, numbers with a decimal comma, pictures,
// decoding of the file's text, and stepping through the lines of a real file.
#include "import/csv_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/globals.h"
#include "platform/core/datetime.h"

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

TEST(CsvText, ByteOrderMarkLineEndsAndEmptyLines) {
  ImportText t(
      "\xEF\xBB\xBF"
      "a,b\r\n\r\n   \nc\n\nd");
  ASSERT_EQ(t.lines(), 3u);
  EXPECT_EQ(t.line(0), "a,b");
  EXPECT_EQ(t.line(1), "c");
  EXPECT_EQ(t.line(2), "d");
  EXPECT_EQ(t.number(0), 1);
  EXPECT_EQ(t.number(1), 4);
  EXPECT_EQ(t.number(2), 6);
  EXPECT_EQ(t.length(0), 3u);
  EXPECT_FALSE(t.windows_1252());
  // Every byte of the file belongs to a line, so the progress reaches the whole size.
  EXPECT_EQ(t.bytes(0) + t.bytes(1) + t.bytes(2), 3u + 5u + 2u + 4u + 2u + 1u + 1u);
}

TEST(CsvText, FileThatIsNotUtf8IsReadAsWindows1252) {
  ImportText latin(
      "Caf\xE9,\x80"
      "5\n");
  EXPECT_TRUE(latin.windows_1252());
  EXPECT_EQ(latin.line(0),
            "Caf\xC3\xA9,\xE2\x82\xAC"
            "5");
  ImportText utf8("Caf\xC3\xA9\n");
  EXPECT_FALSE(utf8.windows_1252());
  EXPECT_EQ(utf8.line(0), "Caf\xC3\xA9");
}

class CsvFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("csv_reader_" + std::to_string(::getpid()) + ".csv");
  }
  void TearDown() override {
    Close_Import_File();
    std::filesystem::remove(path_);
  }
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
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
