#include "platform/core/ini.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace tarnuvo {
namespace {

namespace fs = std::filesystem;

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    path_ = dir_ / "Tarnuvo.INI";
  }

  void write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Files in the folder other than the settings file (left-over temporary files).
  std::vector<std::string> strays() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != "Tarnuvo.INI") out.push_back(e.path().filename().string());
    return out;
  }

  test_support::TempFolder temp_{"ini_test"};
  fs::path dir_;
  fs::path path_;
};

TEST_F(IniTest, MissingFileSectionOrKeyReadsEmptyAndZero) {
  IniFile ini(path_);
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "");
  EXPECT_FALSE(ini.contains("Preserved", "GLO:Mode"));
  EXPECT_EQ(ini.fetch_int("Preserved", "GLO:Max_Main"), 0);
  EXPECT_EQ(ini.fetch_dec("Preserved", "GLO:PREF:Tax", 2).to_string(), "0.00");
  EXPECT_FALSE(fs::exists(path_));  // reading creates nothing

  write("[Preserved]\nGLO:Mode=LOCAL\nEmpty=\n");
  EXPECT_EQ(ini.fetch("Other", "GLO:Mode"), "");
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Max_Main"), "");
  EXPECT_TRUE(ini.contains("Preserved", "Empty"));
  EXPECT_EQ(ini.fetch("Preserved", "Empty"), "");
}

// A settings file that is a pipe or a folder: reading never blocks, nothing is written, and the
// reason names the file and what it is.
TEST_F(IniTest, PipeOrFolderInTheFilesPlaceNeverBlocksAndSaysWhy) {
  struct Case {
    const char* what;
    void (*make)(const fs::path&);
    const char* reason;
  } cases[] = {
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "is a named pipe, not a settings file"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); },
       "is a folder, not a settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(path_);
    c.make(path_);
    IniFile ini(path_);
    // (A pipe opened for reading would wait for a writer for good: the test would hang.)
    EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "");
    EXPECT_FALSE(ini.readable());
    EXPECT_NE(ini.last_error().find(c.reason), std::string::npos) << ini.last_error();
    EXPECT_NE(ini.last_error().find(path_.string()), std::string::npos) << ini.last_error();
    EXPECT_EQ(ini.update("Preserved", "GLO:Mode", "1"), IniStatus::io_error);
    EXPECT_NE(ini.last_error().find(c.reason), std::string::npos) << ini.last_error();
  }
  fs::remove_all(path_);
  IniFile missing(path_);
  EXPECT_TRUE(missing.readable());
  EXPECT_EQ(missing.last_error(), "");
}

// A settings file of hundreds of MB (a mistake or a planted file) is refused with a message
// without being read: the start neither waits for it nor takes its size in memory. One just
// under the cap is read as usual.
TEST_F(IniTest, OversizedFileIsRefusedWithoutReadingIt) {
  struct Case {
    long long size;
    bool refused;
  };
  const Case cases[] = {
      {200LL << 20, true}, {IniFile::kMaxFileBytes + 1, true}, {IniFile::kMaxFileBytes, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove(path_);
    write("[Preserved]\nGLO:Mode=1\n");
    fs::resize_file(path_, static_cast<uintmax_t>(c.size));  // the rest: zero bytes
    const long long added = testing::peak_memory_of([&] {
      IniFile ini(path_);
      for (int i = 0; i < 20; ++i) ini.fetch("Preserved", "GLO:Mode");
      return ini.readable() != c.refused;
    });
    EXPECT_GE(added, 0) << "the settings file was read against its size";
    if (c.refused) EXPECT_LT(added, 16LL << 20) << "bytes held to refuse the file";
    IniFile ini(path_);
    EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), c.refused ? "" : "1");
    if (!c.refused) continue;
    EXPECT_NE(ini.last_error().find("more than a settings file may"), std::string::npos)
        << ini.last_error();
    EXPECT_EQ(ini.update("Preserved", "GLO:Mode", "2"), IniStatus::io_error);
    EXPECT_EQ(static_cast<long long>(fs::file_size(path_)), c.size);
  }
}

// The file is read again only when it changed: a change by another writer is seen at the next
// fetch, and a fetch of an unchanged file answers from what was read (shown by changing the
// bytes behind its back, size and modification time kept).
TEST_F(IniTest, FileIsReadOncePerChange) {
  write("[Preserved]\nGLO:Mode=1\n");
  // (A file changed within the last second is read at every fetch: see below.)
  const timespec an_hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), an_hour_ago, 0), 0);
  IniFile ini(path_);
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "1");
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  {
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::string("[Preserved]\nGLO:Mode=").size());
    f << '9';
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "1") << "an unchanged file was read again";

  // Just changed in place, size kept (a file stamp's tick may not tell): read at every fetch.
  write("[Preserved]\nGLO:Mode=5\n");
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "5");
  write("[Preserved]\nGLO:Mode=6\n");
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "6");

  IniFile other(path_);
  ASSERT_EQ(other.update("Preserved", "GLO:Mode", "3"), IniStatus::ok);
  EXPECT_EQ(ini.fetch("Preserved", "GLO:Mode"), "3");
  EXPECT_EQ(ini.fetch_int("Preserved", "GLO:Mode"), 3);
  ASSERT_EQ(ini.update("Preserved", "GLO:Mode", "4"), IniStatus::ok);
  EXPECT_EQ(other.fetch("Preserved", "GLO:Mode"), "4");
}

TEST_F(IniTest, NamesIgnoreCaseAndBlanksAndKeysMayHoldColons) {
  write("; settings\n[ Preserved ]\n  GLO:PREF:Tax = 7.5 \nTarget:Selected=3\n[ÉTAT]\nClé=x\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.fetch("preserved", "glo:pref:tax"), "7.5");
  EXPECT_EQ(ini.fetch("PRESERVED", " Target:Selected "), "3");
  EXPECT_EQ(ini.fetch("état", "CLÉ"), "x");  // Unicode case folding
  ASSERT_EQ(ini.update("preserved", "GLO:PREF:TAX", "16"), IniStatus::ok);
  // The key keeps the file's spelling; nothing else moves.
  EXPECT_EQ(read(),
            "; settings\n[ Preserved ]\nGLO:PREF:Tax=16\nTarget:Selected=3\n[ÉTAT]\nClé=x\n");
}

TEST_F(IniTest, WriteKeepsEveryOtherLineAndItsOrder) {
  const std::string before =
      "# header comment\r\n"
      "[Print_Quotations]\r\n"
      "Target:Selected=2\r\n"
      "; kept comment\r\n"
      "\r\n"
      "[Tarnuvo]\r\n"
      "Report_ManagerSortOrder=1\r\n"
      "junk line without equals\r\n"
      "[Print_Invoice]\r\n"
      "Target:Selected=4";  // no final line end
  write(before);
  IniFile ini(path_);
  ASSERT_EQ(ini.update("Print_Quotations", "Target:Selected", "3"), IniStatus::ok);
  ASSERT_EQ(ini.update("Print_Quotations", "Target:OpenFileOption", "1"), IniStatus::ok);
  ASSERT_EQ(ini.update("Print_Invoice", "Target:OpenFileOption", "0"), IniStatus::ok);
  ASSERT_EQ(ini.update("Project", "Target:Selected", "1"), IniStatus::ok);
  EXPECT_EQ(read(),
            "# header comment\r\n"
            "[Print_Quotations]\r\n"
            "Target:Selected=3\r\n"
            "Target:OpenFileOption=1\r\n"
            "; kept comment\r\n"
            "\r\n"
            "[Tarnuvo]\r\n"
            "Report_ManagerSortOrder=1\r\n"
            "junk line without equals\r\n"
            "[Print_Invoice]\r\n"
            "Target:Selected=4\r\n"
            "Target:OpenFileOption=0\r\n"
            "\r\n"
            "[Project]\r\n"
            "Target:Selected=1\r\n");
  EXPECT_TRUE(strays().empty());
}

TEST_F(IniTest, FirstStartWritesThePreservedSection) {
  IniFile ini(path_);
  ASSERT_EQ(ini.update("Preserved", "GLO:Mode", "LOCAL"), IniStatus::ok);
  ASSERT_EQ(ini.update_real("Preserved", "GLO:PREF:Tax", 7.5), IniStatus::ok);
  ASSERT_EQ(ini.update_int("Preserved", "GLO:DaysBeforeQuoteExpires", 30), IniStatus::ok);
  ASSERT_EQ(ini.update_int("Preserved", "GLO:Max_Main", 1), IniStatus::ok);
  ASSERT_EQ(ini.update_int("Preserved", "GLO:DaysBeforeDeadline", -2), IniStatus::ok);
  EXPECT_EQ(read(),
            "[Preserved]\nGLO:Mode=LOCAL\nGLO:PREF:Tax=7.5\nGLO:DaysBeforeQuoteExpires=30\n"
            "GLO:Max_Main=1\nGLO:DaysBeforeDeadline=-2\n");
  EXPECT_EQ(ini.fetch_dec("Preserved", "GLO:PREF:Tax", 2).to_string(), "7.50");
  EXPECT_EQ(ini.fetch_int("Preserved", "GLO:DaysBeforeDeadline"), -2);
}

TEST_F(IniTest, ValuesReadBackExactly) {
  IniFile ini(path_);
  const char* values[] = {
      "",      " leading",        "trailing\t",      "\"quoted\"", "'single'",
      "a=b=c", "; not a comment", "[not a section]", "\"",         "tab\tinside",
      "ünï€😀"};
  for (const char* v : values) {
    ASSERT_EQ(ini.update("S", "K", v), IniStatus::ok) << v;
    EXPECT_EQ(ini.fetch("S", "K"), v);
  }
  // Values quoted by hand in the file lose one pair of quotes.
  write("[S]\nK=\"  padded  \"\nL='x'\nM=\"unbalanced\n");
  EXPECT_EQ(ini.fetch("S", "K"), "  padded  ");
  EXPECT_EQ(ini.fetch("S", "L"), "x");
  EXPECT_EQ(ini.fetch("S", "M"), "\"unbalanced");
}

TEST_F(IniTest, BadNamesAndValuesAreRefusedAndNothingIsWritten) {
  IniFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    std::string value;
    IniStatus status;
  };
  const Case cases[] = {
      {"", "K", "v", IniStatus::bad_name},
      {"  ", "K", "v", IniStatus::bad_name},
      {"S]x", "K", "v", IniStatus::bad_name},
      {"S\n", "K", "v", IniStatus::bad_name},
      {"S", "", "v", IniStatus::bad_name},
      {"S", "a=b", "v", IniStatus::bad_name},
      {"S", "[K", "v", IniStatus::bad_name},
      {"S", ";K", "v", IniStatus::bad_name},
      {"S", "K\r", "v", IniStatus::bad_name},
      {"S", "K", "two\nlines", IniStatus::bad_value},
      {"S", "K", std::string("nul\0", 4), IniStatus::bad_value},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.update(c.section, c.key, c.value), c.status) << c.section << "/" << c.key;
  EXPECT_EQ(ini.update_dec("S", "K", Dec::of(1) * Dec::scaled(1, -36) * Dec::of(10)),
            IniStatus::bad_value);  // overflowed
  EXPECT_EQ(ini.update_real("S", "K", std::nan("")), IniStatus::bad_value);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(IniTest, NumbersThatAreNotNumbersOrOutOfRangeReadAsZero) {
  struct Case {
    const char* text;
    int64_t as_int;
    const char* as_dec2;
  };
  const Case cases[] = {
      {"42", 42, "42.00"},
      {"  -7 ", -7, "-7.00"},
      {"+3", 3, "3.00"},
      {"7.5", 7, "7.50"},
      {"7.9", 7, "7.90"},  // integers cut toward zero
      {"-7.9", -7, "-7.90"},
      {"2.675", 2, "2.68"},  // decimals round half away from zero
      {"-0.005", 0, "-0.01"},
      {"0.004", 0, "0.00"},
      {".5", 0, "0.50"},
      {"5.", 5, "5.00"},
      {"1e3", 1000, "1000.00"},
      {"1.5E-1", 0, "0.15"},
      {"007", 7, "7.00"},
      {"9223372036854775807", INT64_MAX, "9223372036854775807.00"},
      {"-9223372036854775808", INT64_MIN, "-9223372036854775808.00"},
      {"9223372036854775808", 0, "9223372036854775808.00"},  // past int64: 0
      {"1e40", 0, "0.00"},                                   // past Dec: 0
      {"1e-400", 0, "0.00"},
      {"", 0, "0.00"},
      {"abc", 0, "0.00"},
      {"12abc", 0, "0.00"},
      {"7,5", 0, "0.00"},  // a decimal comma is not the C form
      {"1 000", 0, "0.00"},
      {"-", 0, "0.00"},
      {".", 0, "0.00"},
      {"1e", 0, "0.00"},
      {"0x10", 0, "0.00"},
  };
  IniFile ini(path_);
  for (const auto& c : cases) {
    ASSERT_EQ(ini.update("N", "V", c.text), IniStatus::ok);
    EXPECT_EQ(ini.fetch_int("N", "V"), c.as_int) << c.text;
    EXPECT_EQ(ini.fetch_dec("N", "V", 2).to_string(), c.as_dec2) << c.text;
  }
  ASSERT_EQ(ini.update("N", "Byte", "300"), IniStatus::ok);
  EXPECT_EQ(ini.fetch_int("N", "Byte", 0, 255), 0);  // out of the caller's range
  EXPECT_EQ(ini.fetch_int("N", "Byte", 0, 300), 300);
}

// Numbers are written and read in the C form even when the process uses a decimal comma.
TEST_F(IniTest, NumbersIgnoreTheProcessLocale) {
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const char* c_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  IniFile ini(path_);
  EXPECT_EQ(ini.update_real("P", "Tax", 1234.5), IniStatus::ok);
  EXPECT_EQ(ini.update_int("P", "Days", 1234567), IniStatus::ok);
  EXPECT_EQ(ini.update_dec("P", "Dec", *Dec::parse("-0.25")), IniStatus::ok);
  EXPECT_EQ(read(), "[P]\nTax=1234.5\nDays=1234567\nDec=-0.25\n");
  EXPECT_EQ(ini.fetch_dec("P", "Tax", 2).to_string(), "1234.50");
  if (c_locale) std::setlocale(LC_NUMERIC, "C");
  std::locale::global(previous);
}

TEST_F(IniTest, RemoveDeletesEveryOccurrenceAndIsQuietWhenMissing) {
  write("[A]\nK=1\nL=2\n[a]\nk=3\n[B]\nK=4\n");
  IniFile ini(path_);
  EXPECT_EQ(ini.fetch("A", "K"), "1");  // the first of repeated names counts
  ASSERT_EQ(ini.remove("a", "K"), IniStatus::ok);
  EXPECT_EQ(read(), "[A]\nL=2\n[a]\n[B]\nK=4\n");
  EXPECT_FALSE(ini.contains("A", "K"));
  EXPECT_EQ(ini.remove("A", "K"), IniStatus::ok);
  EXPECT_EQ(ini.remove("Missing", "K"), IniStatus::ok);
  fs::remove(path_);
  EXPECT_EQ(ini.remove("A", "K"), IniStatus::ok);
  EXPECT_FALSE(fs::exists(path_));  // removing from no file creates none
}

TEST_F(IniTest, GarbageFileIsReadWithoutHarmKeepingWhatCanBeRead) {
  std::mt19937 rng(99);
  std::string garbage;
  for (int i = 0; i < 20000; ++i) garbage.push_back(static_cast<char>(rng() % 256));
  std::string content =
      "\xEF\xBB\xBF"
      "Loose=before any section\n" +
      garbage + "\n" + std::string(IniFile::kMaxLineBytes + 10, 'x') + "=overlong\n" +
      "[Good]\nKey=value\n" + std::string("\0\0[\0=\n", 6) + "[Unclosed\n" +
      "Other=still Good\n\x80\xFF=\xFE\n[Good]\nLast=1";
  write(content);
  IniFile ini(path_);
  EXPECT_EQ(ini.fetch("Good", "Key"), "value");
  EXPECT_EQ(ini.fetch("Good", "Other"), "still Good");  // "[Unclosed" is no section
  EXPECT_EQ(ini.fetch("Good", "Last"), "1");
  EXPECT_EQ(ini.fetch("\x80\xFF", "x"), "");
  ASSERT_EQ(ini.update("Good", "Key", "new"), IniStatus::ok);
  std::string expected = content;
  expected.replace(expected.find("\nKey=value\n") + 1, 9, "Key=new");
  EXPECT_EQ(read(), expected);  // the garbage is kept byte for byte
}

TEST_F(IniTest, FailedWriteLeavesTheFileAndNoTemporaryFile) {
  IniFile in_missing_folder(dir_ / "no such folder" / "Tarnuvo.INI");
  EXPECT_EQ(in_missing_folder.update("S", "K", "v"), IniStatus::io_error);

  // A settings path that is a folder is neither read nor replaced.
  fs::create_directories(path_);
  IniFile on_folder(path_);
  EXPECT_EQ(on_folder.fetch("S", "K"), "");
  EXPECT_EQ(on_folder.update("S", "K", "v"), IniStatus::io_error);
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(strays().empty());
  fs::remove(path_);

  // The disk refuses the temporary file's bytes (a file size limit, in a child process so that
  // the limit stays there): the write fails, the old file stays and the temporary file goes.
  write("[S]\nK=old\n");
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    IniFile ini(path_);
    ::_exit(ini.update("S", "K", std::string(5000, 'x')) == IniStatus::io_error ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read(), "[S]\nK=old\n");
  EXPECT_TRUE(strays().empty());
}

TEST_F(IniTest, WritesThroughASymbolicLinkKeepTheLink) {
  fs::path real = dir_ / "real.ini";
  std::ofstream(real) << "[S]\nK=1\n";
  fs::create_symlink(real, path_);
  IniFile ini(path_);
  ASSERT_EQ(ini.update("S", "K", "2"), IniStatus::ok);
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(IniFile(real).fetch("S", "K"), "2");
}

// Threads writing through one object and through a second object on the same file: no write is
// lost, since each holds the object's mutex and the folder lock around its read-change-write.
TEST_F(IniTest, ConcurrentWritersLoseNoValue) {
  IniFile a(path_), b(path_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      IniFile& ini = t % 2 ? a : b;
      for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(ini.update_int("T" + std::to_string(t % 3), "K" + std::to_string(t), i),
                  IniStatus::ok);
        ASSERT_EQ(ini.fetch_int("T" + std::to_string(t % 3), "K" + std::to_string(t)), i);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 6; ++t)
    EXPECT_EQ(a.fetch_int("T" + std::to_string(t % 3), "K" + std::to_string(t)), 14) << t;
  EXPECT_TRUE(strays().empty());
}

// Kills and reaps a child process when it goes out of scope, also when an assertion returns early.
class KillOnExit {
 public:
  explicit KillOnExit(pid_t pid) : pid_(pid) {}
  ~KillOnExit() { kill_now(); }
  KillOnExit(const KillOnExit&) = delete;
  KillOnExit& operator=(const KillOnExit&) = delete;
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_;
};

// A process killed at any moment of its writes leaves a whole file: the old text or the new;
// while it writes, readers see whole files too.
TEST_F(IniTest, KilledOrRunningWriterNeverShowsHalfAFile) {
  // Half a megabyte, so that a kill often lands inside a write.
  const std::string filler(50000, 'f');
  {
    IniFile ini(path_);
    for (int k = 0; k < 10; ++k)
      ASSERT_EQ(ini.update("Big", "Filler" + std::to_string(k), filler), IniStatus::ok);
    ASSERT_EQ(ini.update_int("Big", "Counter", 0), IniStatus::ok);
  }
  std::mt19937 rng(5);
  for (int round = 0; round < 8; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
      IniFile ini(path_);
      for (int i = 1;; ++i) ini.update_int("Big", "Counter", i);
    }
    KillOnExit child(pid);
    // Readers meanwhile always see a whole file.
    IniFile reader(path_);
    for (int reads = 1 + rng() % 10; reads > 0; --reads)
      ASSERT_TRUE(reader.fetch("Big", "Filler9") == filler) << "round " << round;
    child.kill_now();
    IniFile ini(path_);
    for (int k = 0; k < 10; ++k)
      ASSERT_TRUE(ini.fetch("Big", "Filler" + std::to_string(k)) == filler)
          << "round " << round << ": " << read().size() << " bytes";
    EXPECT_GE(ini.fetch_int("Big", "Counter"), 0);
    std::string text = read();
    EXPECT_EQ(text.substr(text.size() - 1), "\n");
  }
}

}  // namespace
}  // namespace tarnuvo
