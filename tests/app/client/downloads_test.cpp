// The client's downloads: a file whole under its own safe base name or "name (n).ext", never
// over a file, never outside the download folder; pieces out of order or beyond the announced
// size leave nothing behind.
#include "app/client/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace tarnuvo::client {
namespace {

namespace fs = std::filesystem;
using present::FileChunk;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every entry of the folder, temporary files included.
std::vector<std::string> entries(const fs::path& folder) {
  // The names are relative to `folder`, which gives entries like "in/x.pdf".
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    out.push_back(fs::relative(e.path(), folder).string());
  }
  // Sorted so that comparisons do not depend on the order the directory is listed in.
  std::sort(out.begin(), out.end());
  return out;
}

// The pieces of `bytes` as the session sends them, `piece` bytes each.
std::vector<FileChunk> pieces(uint32_t transfer, const std::string& name, const std::string& bytes,
                              size_t piece) {
  std::vector<FileChunk> out;
  size_t at = 0;
  // A do-while so that empty bytes still make one piece: offset 0, no bytes, last set. With 2500
  // bytes in pieces of 1000, the offsets are 0, 1000 and 2000, the last piece holds 500 bytes, and
  // only that piece is marked last.
  do {
    FileChunk c;
    c.transfer = transfer;
    c.name = name;
    c.size = bytes.size();
    c.offset = at;
    c.bytes = bytes.substr(at, piece);
    at += c.bytes.size();
    c.last = at >= bytes.size();
    out.push_back(c);
  } while (at < bytes.size());
  return out;
}

// Stops at the first piece whose result is done, so pieces after a refusal are never fed; the
// result returned is that of the last piece taken.
Downloads::Result play(Downloads& d, const std::vector<FileChunk>& chunks) {
  Downloads::Result r;
  for (const FileChunk& c : chunks) {
    r = d.take(c);
    if (r.done) break;
  }
  return r;
}

TEST(ClientDownloads, AWholeFileTakesItsNameThenNumberedNamesNeverOverAFile) {
  test_support::TempFolder folder("tarnuvo-downloads");
  Downloads d(folder.path());
  const std::string pdf(2500, 'p');
  // The folder part "Quotations/" is dropped, so only the base name lands in the download folder.
  auto r = play(d, pieces(1, "Quotations/Quotation # 1 Prepared for - Acme.pdf", pdf, 1000));
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.file, folder.path() / "Quotation # 1 Prepared for - Acme.pdf");
  EXPECT_EQ(read_all(r.file), pdf);
  EXPECT_NE(r.said.find("Quotation # 1 Prepared for - Acme.pdf"), std::string::npos) << r.said;
  // The same name again gets " (1)" before its extension, and the first file is not touched.
  r = play(d, pieces(2, "Quotations/Quotation # 1 Prepared for - Acme.pdf", "second", 1000));
  EXPECT_EQ(r.file, folder.path() / "Quotation # 1 Prepared for - Acme (1).pdf");
  EXPECT_EQ(read_all(folder.path() / "Quotation # 1 Prepared for - Acme.pdf"), pdf)
      << "the first stays as it was";
  r = play(d, pieces(3, "empty.pdf", "", 1000));
  EXPECT_EQ(r.file, folder.path() / "empty.pdf");
  EXPECT_EQ(read_all(r.file), "");
  // Exactly the three finished files: no temporary file is left.
  EXPECT_EQ(entries(folder.path()),
            (std::vector<std::string>{"Quotation # 1 Prepared for - Acme (1).pdf",
                                      "Quotation # 1 Prepared for - Acme.pdf", "empty.pdf"}));
}

TEST(ClientDownloads, OnlyASafeBaseNameLandsInTheFolder) {
  struct Case {
    const char* sent;
    const char* written;
  } cases[] = {
      {"../../x.pdf", "x.pdf"},
      {"..\\..\\y.pdf", "y.pdf"},
      {"/etc/cron.d/z", "z"},
      {"C:\\Users\\a\\b.pdf", "b.pdf"},
      {"..", "download"},
      {"", "download"},
      {".hidden", "hidden"},
      {"a:b|c?.pdf", "a_b_c_.pdf"},
      {"line\nbreak.pdf", "line_break.pdf"},
  };
  // Each case gets a fresh folder, with Downloads aimed at a subfolder "in" that does not exist
  // yet. So the check shows that folder is made and nothing lands beside it.
  for (const Case& c : cases) {
    test_support::TempFolder folder("tarnuvo-downloads");
    Downloads d(folder.path() / "in");
    auto r = play(d, pieces(1, c.sent, "x", 10));
    EXPECT_EQ(r.file, folder.path() / "in" / c.written) << c.sent;
    EXPECT_EQ(entries(folder.path()),
              (std::vector<std::string>{"in", std::string("in/") + c.written}))
        << c.sent;
  }
}

TEST(ClientDownloads, MissingOutOfOrderOrOversizedPiecesLeaveNothing) {
  test_support::TempFolder folder("tarnuvo-downloads");
  Downloads d(folder.path());
  FileChunk missing;
  missing.transfer = 1;
  missing.name = "Quotations/gone.pdf";
  // A missing piece that is also the last ends the transfer at once; its message names only the
  // base name.
  missing.missing = missing.last = true;
  auto r = d.take(missing);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.file.empty());
  EXPECT_EQ(r.said, "No document was made (gone.pdf).");

  auto gap = pieces(2, "gap.pdf", std::string(30, 'g'), 10);
  // Without the second piece the offsets jump from 0 to 20.
  gap.erase(gap.begin() + 1);
  r = play(d, gap);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.file.empty());

  auto beyond = pieces(3, "beyond.pdf", std::string(30, 'b'), 10);
  // The last piece grows to 14 bytes, for 34 in all against the 30 announced.
  beyond.back().bytes += "more";
  r = play(d, beyond);
  EXPECT_TRUE(r.file.empty());

  auto short_of = pieces(4, "short.pdf", std::string(30, 's'), 10);
  // The pieces now total 29 against 30 announced, and the last flag is still set.
  short_of.back().bytes.pop_back();
  r = play(d, short_of);
  EXPECT_TRUE(r.file.empty());

  FileChunk huge;
  huge.transfer = 5;
  huge.name = "huge.pdf";
  // An announced size one past kMaxDownload is refused on its first piece, which is reported done.
  huge.size = kMaxDownload + 1;
  huge.bytes = "x";
  r = d.take(huge);
  EXPECT_TRUE(r.done);
  EXPECT_TRUE(r.file.empty());

  FileChunk stray;  // a piece of a transfer never started
  stray.transfer = 6;
  stray.name = "stray.pdf";
  stray.size = 20;
  // Offset 10 with no piece at 0 before it.
  stray.offset = 10;
  stray.bytes = "0123456789";
  stray.last = true;
  EXPECT_TRUE(d.take(stray).file.empty());

  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{}) << "no file, no temporary file";
}

TEST(ClientDownloads, AnUnfinishedDownloadLeavesNoTemporaryFile) {
  test_support::TempFolder folder("tarnuvo-downloads");
  {
    // The scope lets the destructor run while the transfer is half done.
    Downloads d(folder.path());
    auto p = pieces(1, "half.pdf", std::string(30, 'h'), 10);
    EXPECT_FALSE(d.take(p[0]).done);
    EXPECT_EQ(entries(folder.path()).size(), 1u) << "the temporary file while it comes";
  }
  // Destroying Downloads removed the temporary file.
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnuvo::client
