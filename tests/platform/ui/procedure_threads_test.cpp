// Procedure threads, the registry of named procedures, and nested event loops across threads.
#include <pthread.h>

#include <atomic>
#include <thread>

#include "platform/ui/window.h"
#include "ui_test_support.h"

namespace tarnuvo::ui {
namespace {

using testing::kWait;
using testing::RuntimeTest;

// These are written by the hooks on procedure threads and read on the test thread, so they are
// atomic.
std::atomic<int> g_started_on{0};
std::atomic<int> g_ended_on{0};

class ProcedureThreads : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // The saved hooks are restored in TearDown; the copy keeps every hook this fixture does not
    // replace.
    saved_ = runtime_hooks();
    RuntimeHooks hooks = saved_;
    hooks.thread_start = [] { g_started_on = thread_number(); };
    hooks.thread_end = [] { g_ended_on = thread_number(); };
    install_runtime_hooks(hooks);
    // Reset so that a thread from an earlier test leaves no number behind.
    g_started_on = g_ended_on = 0;
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    install_runtime_hooks(saved_);
  }
  RuntimeHooks saved_;
};

TEST_F(ProcedureThreads, ProcedureRunsOnANewThreadBetweenTheHooks) {
  // Set on the test thread only; the new thread must start with Request_Code 0.
  Request_Code = InsertRecord;
  std::atomic<int> number{0}, hook_before{0};
  std::atomic<uint8_t> request{99};
  std::atomic<size_t> stack{0};
  std::atomic<bool> same_thread{true};
  pthread_t caller = pthread_self();
  int n = run([&] {
    number = thread_number();
    hook_before = g_started_on.load();
    request = Request_Code;
    same_thread = pthread_equal(pthread_self(), caller) != 0;
    pthread_attr_t attr;
    size_t size = 0;
    // pthread_getattr_np is a glibc extension; if it fails, size stays 0 and the stack check below
    // fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    stack = size;
  });
  ASSERT_TRUE(join());
  // Put back so that later tests on this thread start with no request.
  Request_Code = 0;
  EXPECT_EQ(number, n);
  EXPECT_EQ(hook_before, n) << "the start hook runs on the new thread before the procedure";
  EXPECT_EQ(g_ended_on, n);
  EXPECT_EQ(request, 0) << "a new thread starts with no request";
  EXPECT_FALSE(same_thread);
  EXPECT_GE(stack, kMinimumStackBytes) << "25000 bytes were asked for; the stack is bigger";
}

TEST_F(ProcedureThreads, NamedProceduresStartByName) {
  std::atomic<int> ran{0};
  // Lookup ignores case: "UNITS_TEST" and "units_test" both find "Units_Test".
  register_procedure("Units_Test", [&] { ++ran; });
  EXPECT_TRUE(procedure_registered("UNITS_TEST"));
  EXPECT_NE(start("units_test", 25000), 0);
  // An unknown name starts nothing and answers 0.
  EXPECT_EQ(start("No_Such_Procedure", 25000), 0);
  ASSERT_TRUE(join());
  EXPECT_EQ(ran, 1);
  auto names = registered_procedures();
  EXPECT_NE(std::find(names.begin(), names.end(), "Units_Test"), names.end());
  register_procedure("Units_Test", nullptr);
}

TEST_F(ProcedureThreads, JoinIsBoundedAndEndingEveryLoopEndsTheThread) {
  run([] {
    Window w("Units", "Units");
    w.open();
    // The loop ends only when accept returns false, so the thread never ends by itself.
    while (w.accept()) {
    }
  });
  ASSERT_DONE(user_->wait_window("Units", kWait));
  // A 20 ms join gives up while the window loop still runs, and the thread is still counted.
  EXPECT_FALSE(join_procedure_threads(std::chrono::milliseconds(20)));
  EXPECT_EQ(running_procedure_threads(), 1);
  // Ending every procedure makes accept return false, which ends the thread and closes its window.
  EXPECT_TRUE(end_all_procedures(kWait));
  EXPECT_EQ(running_procedure_threads(), 0);
  EXPECT_DONE(user_->wait_closed("Units", kWait));
}

TEST_F(ProcedureThreads, CloseDownReachesEveryThreadsTopWindow) {
  std::atomic<int> close_downs{0};
  auto list = [&close_downs](const char* title) {
    return [&close_downs, title] {
      Window w(title, title);
      w.open();
      while (w.accept()) {
        // Each thread counts its own CloseDown, so two threads give 2.
        if (w.event().code == EventCode::CloseDown) {
          ++close_downs;
          break;
        }
      }
    };
  };
  run(list("Units"));
  run(list("Terms"));
  ASSERT_DONE(user_->wait_window("Units", kWait));
  ASSERT_DONE(user_->wait_window("Terms", kWait));
  close_down_all_windows();
  ASSERT_TRUE(join());
  EXPECT_EQ(close_downs, 2);
}

// A list that calls a form on its own thread, as the catalog lists do.
void list_with_form() {
  // The form's loop runs inside the list's loop on the same thread; while it runs, the list's
  // accept is not called.
  Window list("Units", "Units");
  int insert = list.button("?INSERT:4", "&Insert");
  list.open();
  while (list.accept()) {
    const Event& e = list.event();
    if (e.code == EventCode::CloseWindow) break;
    if (e.code == EventCode::Accepted && e.control == insert) {
      Window form("Update_Units", "Form Units");
      form.entry("?UNI:UNIT", "@s34");
      int ok = form.button("?OK", "&OK");
      form.open();
      while (form.accept()) {
        if (form.event().code == EventCode::CloseWindow) break;
        if (form.event().code == EventCode::Accepted && form.event().control == ok) break;
      }
    }
  }
}

void counter() {
  Window w("Terms", "Terms");
  int count = w.button("?COUNT", "0");
  w.open();
  int n = 0;
  while (w.accept()) {
    if (w.event().code == EventCode::CloseWindow) break;
    if (w.event().code == EventCode::Accepted && w.event().control == count) {
      // The button's text shows the count, which the test waits for as "1".
      w.at(count).text = std::to_string(++n);
    }
  }
}

TEST_F(ProcedureThreads, NestedFormBlocksOnlyItsOwnThreadsOtherWindows) {
  run(list_with_form);
  run(counter);
  WindowId units = 0, terms = 0, form = 0;
  ASSERT_DONE(user_->wait_window("Units", kWait, &units));
  ASSERT_DONE(user_->wait_window("Terms", kWait, &terms));

  ASSERT_DONE(user_->press(units, "?INSERT:4", kWait));
  ASSERT_DONE(user_->wait_window("Form Units", kWait, &form));
  EXPECT_TRUE(user_->is_top(form));
  EXPECT_FALSE(user_->is_top(units));
  WindowState state;
  ASSERT_DONE(user_->window(form, state));
  // The form is modal over the list window of its own thread only.
  EXPECT_EQ(state.modal_over, units);

  // Input to the list is refused while the form is open over it, with a message naming the form.
  present::Status refused = user_->press(units, "?INSERT:4", kWait);
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.message().find("takes no input while \"Form Units\" is open over it"),
            std::string::npos)
      << refused.message();

  // The window on the other thread still takes input while the form is open.
  EXPECT_DONE(user_->press(terms, "?COUNT", kWait));
  EXPECT_DONE(user_->wait_text(terms, "?COUNT", "1", kWait))
      << "the other thread's window stays live";

  EXPECT_DONE(user_->press(form, "?OK", kWait));
  EXPECT_DONE(user_->wait_closed("Form Units", kWait));
  EXPECT_TRUE(user_->is_top(units));
  EXPECT_DONE(user_->press(units, "?INSERT:4", kWait));
  EXPECT_DONE(user_->wait_window("Form Units", kWait, &form));
  EXPECT_DONE(user_->close(form, kWait));
  EXPECT_DONE(user_->close(units, kWait));
  EXPECT_DONE(user_->close(terms, kWait));
  EXPECT_TRUE(join());
  EXPECT_TRUE(user_->windows().empty()) << user_->describe();
}

TEST_F(ProcedureThreads, ReconnectedPresenterGetsEveryWindowWhole) {
  run(list_with_form);
  WindowId units = 0;
  ASSERT_DONE(user_->wait_window("Units", kWait, &units));
  ASSERT_DONE(user_->press(units, "?INSERT:4", kWait));
  ASSERT_DONE(user_->wait_window("Form Units", kWait));

  // A presenter connecting mid-session receives both windows and which of them is on top.
  auto second = present::HeadlessPresenter::connect();
  WindowId form = 0;
  EXPECT_DONE(second->wait_window("Form Units", kWait, &form));
  EXPECT_EQ(second->windows().size(), 2u) << second->describe();
  EXPECT_FALSE(second->is_top(units));
  EXPECT_DONE(second->close(form, kWait));
  EXPECT_DONE(second->close(units, kWait));
  EXPECT_TRUE(join());
  second->disconnect();
}

}  // namespace
}  // namespace tarnuvo::ui

namespace tarnuvo::ui {
namespace {

// A window that closes on CloseDown unless it is told to refuse; with `form` it first opens a
// form over itself that closes on CloseDown too.
void closable(const char* title, bool form, std::atomic<bool>* refuse) {
  Window w(title, title);
  w.open();
  // The form's loop runs first, so the outer window sees a CloseDown only after the form's loop
  // has ended.
  if (form) {
    Window f("Form", std::string("Form ") + title);
    f.open();
    while (f.accept())
      if (f.event().code == EventCode::CloseDown) break;
  }
  while (w.accept())
    if (w.event().code == EventCode::CloseDown && !(refuse && *refuse)) break;
}

TEST_F(ProcedureThreads, ClosingOtherThreadsClosesNestedWindowsRoundByRound) {
  run([] { closable("Units", true, nullptr); });
  run([] { closable("Terms", false, nullptr); });
  ASSERT_DONE(user_->wait_window("Form Units", kWait));
  ASSERT_DONE(user_->wait_window("Terms", kWait));
  // In one round the form and "Terms" close; in the next round "Units", now uncovered, closes too.
  EXPECT_TRUE(close_down_other_threads(kWait));
  EXPECT_EQ(running_procedure_threads(), 0);
}

TEST_F(ProcedureThreads, AWindowThatRefusesStopsClosingOtherThreads) {
  std::atomic<bool> refuse{true};
  run([&] { closable("Units", false, &refuse); });
  ASSERT_DONE(user_->wait_window("Units", kWait));
  // The refusal must answer false at once, and the thread keeps running.
  EXPECT_FALSE(close_down_other_threads(kWait)) << "the refusal answers at once, not at timeout";
  EXPECT_EQ(running_procedure_threads(), 1);
  refuse = false;
  EXPECT_TRUE(close_down_other_threads(kWait));
}

TEST_F(ProcedureThreads, AWindowOpenedWhileClosingIsClosedToo) {
  run([] {
    // The window opens only after closing has started, and it must still be closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // still starting
    closable("Late", false, nullptr);
  });
  EXPECT_TRUE(close_down_other_threads(kWait));
  EXPECT_EQ(running_procedure_threads(), 0);
}

}  // namespace
}  // namespace tarnuvo::ui
