#include "app/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "app/thread_lock.h"
#include "dictionary/globals.h"
#include "dictionary/thread_dictionary.h"
#include "platform/core/ini.h"
#include "platform/ui/runtime.h"
#include "support/temp_folder.h"

namespace tarnuvo::app {
namespace {

namespace fs = std::filesystem;

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = temp_.path(); }

  // Runs the program's start-up and shutdown in the test folder, in a child process; in place
  // of the frame (which waits for a user) only what the frame records of the run mode.
  // `said`: where the child's stderr goes (its messages, without a user), when given.
  int run_child(const fs::path* said = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
      if (said != nullptr) {
        const int fd = ::open(said->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) _exit(98);
      }
      if (chdir(dir_.c_str()) != 0) _exit(99);
      char name[] = "tarnuvo";
      char* argv[] = {name, nullptr};
      _exit(run_program(1, argv, [](thinclient::NetManager& net) {
        GLO.set_Mode(net.ACTIVE ? "SERVER" : "LOCAL");
      }));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string ini(const char* key) { return IniFile(dir_ / kSettingsFile).fetch("Preserved", key); }

  test_support::TempFolder temp_{"tarnuvo-app"};
  fs::path dir_;
};

TEST_F(ProgramTest, FirstStartInAnEmptyFolderWritesThePreservedSection) {
  ASSERT_EQ(run_child(), 0);
  ASSERT_TRUE(fs::exists(dir_ / kSettingsFile));
  EXPECT_EQ(ini("GLO:Mode"), "LOCAL");
  EXPECT_EQ(ini("GLO:PREF:Tax"), "0");
  EXPECT_EQ(ini("GLO:DaysBeforeQuoteExpires"), "0");
  EXPECT_EQ(ini("GLO:Max_Main"), "0");
  EXPECT_EQ(ini("GLO:DaysBeforeDeadline"), "0");
  // Start-up opens no data file, so none is created.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_NE(entry.path().extension(), ".isam") << entry.path();
}

// The frame converts the data files first; a Products file that is no data file at all ends the
// start there (the message goes to stderr without a user), before the frame waits for one.
TEST_F(ProgramTest, AFileThatIsNoDataFileEndsTheStartBeforeTheFrame) {
  { std::ofstream(dir_ / "Products.isam") << "not a data file"; }
  pid_t pid = fork();
  if (pid == 0) {
    alarm(60);  // a frame that opened would wait for a user: end it
    if (chdir(dir_.c_str()) != 0) _exit(99);
    char name[] = "tarnuvo";
    char* argv[] = {name, nullptr};
    _exit(run_program(1, argv));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(dir_ / "Products.isam");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a data file");
}

TEST_F(ProgramTest, PreservedValuesSurviveARunAndOtherSettingsAreKept) {
  {
    std::ofstream out(dir_ / kSettingsFile);
    out << "; kept\n[Target]\nTarget:Selected=3\n[preserved]\nglo:pref:tax=7.5\n"
           "GLO:DaysBeforeQuoteExpires=30\nGLO:Max_Main=1\nGLO:DaysBeforeDeadline=abc\n";
  }
  ASSERT_EQ(run_child(), 0);
  EXPECT_EQ(ini("GLO:PREF:Tax"), "7.5");
  EXPECT_EQ(ini("GLO:DaysBeforeQuoteExpires"), "30");
  EXPECT_EQ(ini("GLO:Max_Main"), "1");
  EXPECT_EQ(ini("GLO:DaysBeforeDeadline"), "0");  // not a number reads as 0
  EXPECT_EQ(IniFile(dir_ / kSettingsFile).fetch("Target", "Target:Selected"), "3");
}

TEST_F(ProgramTest, ASettingsFileOfGarbageStartsWithZeroes) {
  {
    std::ofstream out(dir_ / kSettingsFile, std::ios::binary);
    std::mt19937 rng(7);
    for (int i = 0; i < 4096; ++i) out.put(static_cast<char>(rng()));
  }
  ASSERT_EQ(run_child(), 0);
  EXPECT_EQ(ini("GLO:Mode"), "LOCAL");
  EXPECT_EQ(ini("GLO:PREF:Tax"), "0");
}

// A settings file that is a named pipe or a folder is refused at the start, once: the end does
// not say a second time that it cannot be written, nor put a file in its place.
TEST_F(ProgramTest, ASettingsFileThatIsAPipeOrAFolderIsRefusedOnce) {
  const test_support::TempFolder logs("tarnuvo-app-said");
  const fs::path said = logs.path() / "stderr";
  const fs::path settings = dir_ / kSettingsFile;
  for (const std::string kind : {"named pipe", "folder"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(settings);
    if (kind == "folder") {
      fs::create_directory(settings);
    } else {
      ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    }
    ASSERT_EQ(run_child(&said), 0);
    std::ifstream in(said);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("is a " + kind), std::string::npos) << text;
    EXPECT_EQ(text.find("could not be created"), std::string::npos) << text;
    EXPECT_EQ(fs::symlink_status(settings).type(),
              kind == "folder" ? fs::file_type::directory : fs::file_type::fifo);
  }
}

TEST(PreservedGlobals, ReadingTakesNumbersOnlyWithinTheirFields) {
  test_support::TempFolder temp("tarnuvo-preserved");
  const fs::path& dir = temp.path();
  IniFile file(dir / "t.ini");
  struct Case {
    const char* tax;
    const char* expected;
  };
  const Case cases[] = {{"7.5", "7.50"},    {"16", "16.00"},   {"12.345", "12.35"}, {"x", "0.00"},
                        {"100000", "0.00"}, {"-2.5", "-2.50"}, {"", "0.00"}};
  for (const auto& c : cases) {
    ASSERT_EQ(file.update("Preserved", "GLO:PREF:Tax", c.tax), IniStatus::ok);
    PreservedGlobals g;
    g.FetchPreserved(file);
    EXPECT_EQ(g.PREF_Tax().to_string(), c.expected) << c.tax;
  }
  ASSERT_EQ(file.update("Preserved", "GLO:Max_Main", "256"), IniStatus::ok);
  ASSERT_EQ(file.update("Preserved", "GLO:Mode", std::string(80, 'M')), IniStatus::ok);
  PreservedGlobals g;
  g.FetchPreserved(file);
  EXPECT_EQ(g.Max_Main(), 0);
  EXPECT_EQ(g.Mode().size(), 49u);  // cut to its cstr(50) field
}

TEST(PreservedGlobals, TaxIsWrittenAsANumberAndReadBackWithTwoDecimals) {
  test_support::TempFolder temp("tarnuvo-tax");
  const fs::path& dir = temp.path();
  IniFile file(dir / "t.ini");
  PreservedGlobals out;
  out.set_PREF_Tax(*Decimal<7, 2>::parse("7.5"));
  ASSERT_TRUE(out.UpdatePreserved(file));
  EXPECT_EQ(file.fetch("Preserved", "GLO:PREF:Tax"), "7.5");
  PreservedGlobals in;
  in.FetchPreserved(file);
  EXPECT_EQ(in.PREF_Tax().to_string(), "7.50");
}

// Two sessions on one settings file: the one ending last used to write all five values back
// and undo the other's change. Also when both started before the file held any key: what the
// other wrote since is no longer missing.
TEST(PreservedGlobals, TwoRunsKeepEachOthersChangesWrittenOnlyWhenChangedOrMissing) {
  for (bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "the file holds every key" : "the file is empty");
    test_support::TempFolder temp("tarnuvo-two");
    const fs::path& dir = temp.path();
    IniFile file(dir / "t.ini");
    if (filled) {
      PreservedGlobals first_start;
      first_start.FetchPreserved(file);
      first_start.set_Mode("LOCAL");
      ASSERT_TRUE(first_start.UpdatePreserved(file));  // an empty file gets all five keys
      for (const char* key : {"GLO:Mode", "GLO:PREF:Tax", "GLO:DaysBeforeQuoteExpires",
                              "GLO:Max_Main", "GLO:DaysBeforeDeadline"})
        EXPECT_NE(file.fetch("Preserved", key), "") << key;
    }

    PreservedGlobals a, b;
    a.FetchPreserved(file);
    b.FetchPreserved(file);
    a.set_PREF_Tax(*Decimal<7, 2>::parse("8.25"));
    b.set_DaysBeforeDeadline(14);
    ASSERT_TRUE(a.UpdatePreserved(file));
    ASSERT_TRUE(b.UpdatePreserved(file));  // ends last, knows nothing of a's tax
    PreservedGlobals after;
    after.FetchPreserved(file);
    EXPECT_EQ(after.PREF_Tax().to_string(), "8.25");
    EXPECT_EQ(after.DaysBeforeDeadline(), 14);
    for (const char* key : {"GLO:Mode", "GLO:DaysBeforeQuoteExpires", "GLO:Max_Main"})
      EXPECT_TRUE(file.contains("Preserved", key)) << key << ": a missing key is still written";
  }
}

TEST(ThreadStart, ANewThreadHasZeroCodesAndItsOwnUnopenedFiles) {
  ui::RuntimeHooks hooks;
  hooks.thread_start = &Init_Thread_Dictionary;
  hooks.thread_end = &Kill_Thread_Dictionary;
  ui::install_runtime_hooks(hooks);
  ui::begin_thread();  // this thread plays thread 1
  dictionary::Init_Dictionary();
  ui::Request_Code = ui::ChangeRecord;
  data::ThreadFiles* mine = dictionary::thread_files();
  ASSERT_NE(mine, nullptr);

  int number = 0, request = -1, response = -1, navigation = -1;
  bool own = false, unopened = false;
  std::thread t([&] {
    ui::begin_thread();
    number = ui::thread_number();
    request = ui::Request_Code;
    response = ui::Response_Code;
    navigation = ui::Navigation_Request;
    own = dictionary::thread_files() != nullptr && dictionary::thread_files() != mine;
    auto* customers = dictionary::FileManager_of("Customers");
    unopened = customers != nullptr && !customers->opened();
    ui::end_thread();
    own = own && dictionary::thread_files() == nullptr;
  });
  t.join();
  EXPECT_EQ(number, 2);
  EXPECT_EQ(request, 0);
  EXPECT_EQ(response, 0);
  EXPECT_EQ(navigation, 0);
  EXPECT_TRUE(own);
  EXPECT_TRUE(unopened);
  ui::end_thread();
}

TEST(ThreadLock, HooksLockAndUnlockAndIsLockedAnswersFalse) {
  std::recursive_mutex m;
  set_global_thread_lock(&m);
  ThreadLockHook();
  bool other_got_it = true;
  std::thread t([&] {
    other_got_it = m.try_lock();
    if (other_got_it) m.unlock();
  });
  t.join();
  EXPECT_FALSE(other_got_it);
  EXPECT_FALSE(ThreadLockedHook());
  ThreadUnlockHook();
  std::thread t2([&] {
    other_got_it = m.try_lock();
    if (other_got_it) m.unlock();
  });
  t2.join();
  EXPECT_TRUE(other_got_it);
  set_global_thread_lock(nullptr);
}

}  // namespace
}  // namespace tarnuvo::app
