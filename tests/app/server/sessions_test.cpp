// Logged-in sessions on 127.0.0.1, each its own process on one data folder: sessions side by
// side, a session killed, forged actions, a client that goes away mid-question, settings of two
// sessions, and what server mode shows and refuses. The data files are checked with sqlite3.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "dictionary/dictionary.h"
#include "import/convert_old_files.h"
#include "platform/backup/backup_store.h"
#include "platform/storage/isam.h"
#include "server_fixture.h"

namespace tarnuvo::server::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the sqlite3 shell prints for `query` on the data file `file` of `folder`, trimmed.
std::string sql(const fs::path& folder, const std::string& file, const std::string& query) {
  const std::string command =
      "sqlite3 -readonly '" + (folder / file).string() + "' \"" + query + "\" 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "no sqlite3";
  std::string out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string records(const fs::path& folder, const std::string& file) {
  return sql(folder, file, "SELECT count(*) FROM records");
}

// The records of `file` whose image holds the bytes of `text`.
std::string records_with(const fs::path& folder, const std::string& file, const std::string& text) {
  return sql(folder, file,
             "SELECT count(*) FROM records WHERE instr(image, CAST('" + text + "' AS BLOB)) > 0");
}

::testing::AssertionResult ok(const present::Status& s, const char* what) {
  if (s.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << what << ": " << s.message();
}

// Adds a unit through the Units list's form (the list open in `units`).
::testing::AssertionResult add_unit(RemoteUser& u, ui::WindowId units, const std::string& name) {
  ui::WindowId form = 0;
  if (auto r = ok(u.user->press(units, "?INSERT:4", kStep), "insert"); !r) return r;
  if (auto r = ok(u.user->wait_window("Record Will Be Added", kStep, &form), "form"); !r) return r;
  if (auto r = ok(u.user->type(form, "?UNI:UNIT", name, kStep), "type"); !r) return r;
  return ok(u.user->press(form, "?OK", kStep), "OK");
}

// Adds a quotation through the Quotations list (open in `list`); its number as the form showed it.
::testing::AssertionResult add_quotation(RemoteUser& u, ui::WindowId list, std::string& number,
                                         present::Timeout step = kStep) {
  ui::WindowId form = 0;
  if (auto r = ok(u.user->press(list, "?INSERT:4", step), "insert"); !r) return r;
  if (auto r = ok(u.user->wait_window("Record Will Be Added", step, &form), "form"); !r) return r;
  if (auto r = ok(u.user->text(form, "?QUO:QUOTE_NUMBER", number), "number"); !r) return r;
  if (auto r = ok(u.user->press(form, "?OK", step), "OK"); !r) return r;
  if (u.user->is_open(form)) return ::testing::AssertionFailure() << u.user->describe();
  return ::testing::AssertionSuccess();
}

// Two clients add 100 quotations each at the same time while a third session, adding too, is
// killed with SIGKILL: every number is given once, the two clients' 200 are all in the file, and
// the files are sound.
TEST(thinclientSessions, TwoClientsAddingAtOnceGetDistinctNumbersAndAKilledSessionHarmsNeither) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  constexpr int kEach = 100;
  RemoteUser a(s), b(s), victim(s);
  for (RemoteUser* u : {&a, &b, &victim}) ASSERT_EQ(u->error(), "");
  ASSERT_GT(victim.session(), 0) << s.log();
  ui::WindowId lists[3] = {a.start("?QUOTATIONS", "Quotations"),
                           b.start("?QUOTATIONS", "Quotations"),
                           victim.start("?QUOTATIONS", "Quotations")};
  for (ui::WindowId l : lists) ASSERT_NE(l, 0u) << s.log();

  std::vector<std::string> numbers[2];
  std::string failures[2];
  std::atomic<int> victim_added{0};
  std::atomic<bool> victim_stop{false};
  std::thread victim_thread([&] {
    std::string n;
    while (!victim_stop && add_quotation(victim, lists[2], n, 10s)) ++victim_added;
  });
  std::thread adders[2];
  RemoteUser* users[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    adders[i] = std::thread([&, i] {
      for (int k = 0; k < kEach; ++k) {
        std::string n;
        auto r = add_quotation(*users[i], lists[i], n);
        if (!r) {
          failures[i] = "quotation " + std::to_string(k + 1) + ": " + r.message();
          return;
        }
        numbers[i].push_back(n);
      }
    });
  }
  // The third session dies in the middle of its work, while the two others add theirs.
  for (auto t0 = Clock::now(); victim_added < 5 && Clock::now() - t0 < 120s;)
    victim.user->wait_window("\x01", 50ms);  // wakes on the victim's next message
  ASSERT_EQ(::kill(victim.session(), SIGKILL), 0);
  victim_stop = true;
  for (auto& t : adders) t.join();
  victim_thread.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
  EXPECT_EQ(s.wait_ended(1, 30s), "killed by signal 9") << s.log();

  std::set<std::string> distinct;
  for (const auto& list : numbers) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), 2u * kEach) << "each number is given once";
  // The two close their lists and go; their sessions end cleanly.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(users[i]->user->press(lists[i], "?CLOSE", kStep).ok());
    users[i]->disconnect();
  }
  EXPECT_EQ(s.wait_ended(3, 60s), "exit status 0") << s.log();
  EXPECT_EQ(s.stop(30s), 0);

  for (const char* file : {"Quotes.isam", "Quote Details.isam"})
    EXPECT_EQ(sql(s.folder(), file, "PRAGMA integrity_check"), "ok") << file;
  // Quote_Number_Key is the fifth key (k4): as many numbers as records, and at least the 200.
  const std::string counts =
      sql(s.folder(), "Quotes.isam", "SELECT count(*) || ' ' || count(DISTINCT k4) FROM records");
  int total = 0, numbered = 0;
  std::istringstream(counts) >> total >> numbered;
  EXPECT_EQ(total, numbered) << counts;
  EXPECT_GE(total, 2 * kEach + victim_added.load()) << counts;
}

// A forged action over the wire, each refused or bounded, and the next line still answered. The
// Units list holds kg, m and pcs.
TEST(thinclientSessions, ForgedActionsAreRefusedOrBoundedAndTheNextLineIsAnswered) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId units = u.start("?UNITS", "Units");
  ASSERT_NE(units, 0u) << u.user->describe();
  for (const char* name : {"kg", "m", "pcs"}) ASSERT_TRUE(add_unit(u, units, name));

  // What the session answered to a forged action of ours: its refusal, or "" when it took it.
  auto refusal = [&](const present::Status& st) { return st.ok() ? std::string() : st.message(); };
  struct Forged {
    const char* name;
    std::function<std::string()> act;  // the refusal ("" when taken)
    const char* refused;               // in the refusal; nullptr when it is taken, bounded
  };
  const Forged table[] = {
      {"a press on the hidden ?SELECT:2",
       [&] { return refusal(u.user->press(units, "?SELECT:2", kStep)); }, "hidden"},
      {"row 99 of 3", [&] { return refusal(u.user->pick(units, "?BROWSE:1", 99, kStep)); },
       "no row 99"},
      {"typing into a view-mode entry",
       [&] {
         ui::WindowId view = 0;
         if (!u.user->press(units, "?VIEW:3", kStep).ok() ||
             !u.user->wait_window("View Record", kStep, &view).ok())
           return std::string("no view form: ") + u.user->describe();
         std::string r = refusal(u.user->type(view, "?UNI:UNIT", "forged", kStep));
         if (!u.user->press(view, "?OK", kStep).ok()) r += "; the view form did not close";
         return r;
       },
       "read-only"},
      {"an unknown window",
       [&] {
         const uint64_t seq = 1ull << 40;
         u.wire().send(ui::UserAction{seq, 999999, 1, ui::ActionKind::Press, "", 0, 0});
         return u.refusal(seq, kStep);
       },
       "not open"},
      {"2^31-1 wheel notches",
       [&] {
         return refusal(u.user->wheel(units, "?BROWSE:1", std::numeric_limits<int>::max(), kStep));
       },
       nullptr},
  };
  for (const Forged& f : table) {
    const std::string seen = f.act();
    if (f.refused)
      EXPECT_NE(seen.find(f.refused), std::string::npos) << f.name << ": " << seen;
    else
      EXPECT_EQ(seen, "") << f.name;
    // The next line is answered: the list still shows its three rows.
    std::vector<std::string> cells;
    ASSERT_TRUE(u.user->row(units, "?BROWSE:1", 3, cells).ok()) << f.name;
    ASSERT_TRUE(u.user->press(units, "?INSERT:4", kStep).ok()) << f.name;
    ui::WindowId form = 0;
    ASSERT_TRUE(u.user->wait_window("Record Will Be Added", kStep, &form).ok()) << f.name;
    ASSERT_TRUE(u.user->press(form, "?CANCEL", kStep).ok()) << f.name;
  }
  EXPECT_EQ(records(s.folder(), "Units.isam"), "3") << "nothing forged was written";

  // 10,000 actions sent at once, none read in between: the thread keeps a bounded queue and
  // refuses the rest; the session stays, and the next line is answered. (Last: the client's
  // numbering of actions is past the headless user's own from here on.)
  {
    constexpr uint64_t kFirst = 1ull << 41;
    constexpr int kBurst = 10000;
    std::string burst;
    for (int i = 0; i < kBurst; ++i)
      burst += present::encode(present::Message(ui::UserAction{
          kFirst + static_cast<uint64_t>(i), units, 0, ui::ActionKind::Sized, "", 0, 0}));
    ASSERT_TRUE(u.wire().send_raw(burst));
    ui::WindowState list;
    ASSERT_TRUE(u.user->window(units, list).ok());
    const uint64_t last = kFirst + kBurst - 1;
    ASSERT_TRUE(u.wait_answered(list.thread, last, kStep)) << "the burst's last action";
    ui::ControlState insert;
    ASSERT_TRUE(u.user->control(units, "?INSERT:4", insert).ok());
    ASSERT_TRUE(
        u.wire().send(ui::UserAction{last + 1, units, insert.id, ui::ActionKind::Press, "", 0, 0}));
    ASSERT_TRUE(u.wait_answered(list.thread, last + 1, kStep));
    EXPECT_EQ(u.refusal(last + 1, 0ms), "");
    ui::WindowId form = 0;
    ASSERT_TRUE(u.user->wait_window("Record Will Be Added", kStep, &form).ok())
        << "the line after 10,000 unread actions\n"
        << u.user->describe();
    std::printf("10,000 unread actions: %zu refused\n", u.refused_count());
  }
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
}

// The client goes away while a question waits or a form is open: Cancel everywhere, nothing
// written that the user did not confirm, and the session ends by itself with status 0.
TEST(thinclientSessions, ADisconnectIsCancelEverywhere) {
  struct Case {
    const char* name;
    // Before the client connects: the data folder's set-up; the returned object lives on until
    // the session has ended (a lock held, say).
    std::function<std::shared_ptr<void>(const fs::path&)> before;
    // Leads the user to the point where the client goes.
    std::function<::testing::AssertionResult(RemoteUser&)> lead;
    std::function<void(const fs::path&)> check;
    std::chrono::seconds ends_within;
  };
  const auto none = [](const fs::path&) { return std::shared_ptr<void>(); };
  const Case cases[] = {
      {"Confirm Delete", none,
       [](RemoteUser& u) {
         const ui::WindowId units = u.start("?UNITS", "Units");
         if (units == 0) return ::testing::AssertionFailure() << "no Units list";
         if (auto r = add_unit(u, units, "kg"); !r) return r;
         if (auto r = ok(u.user->pick(units, "?BROWSE:1", 1, kStep), "pick"); !r) return r;
         if (auto r = ok(u.user->press(units, "?DELETE:4", kStep), "delete"); !r) return r;
         return ok(u.user->wait_message("delete the highlighted record", kStep), "question");
       },
       [](const fs::path& f) {
         EXPECT_EQ(records(f, "Units.isam"), "1");
         EXPECT_EQ(records_with(f, "Units.isam", "kg"), "1");
       },
       30s},
      {"a new quotation with two lines", none,
       [](RemoteUser& u) {
         const ui::WindowId list = u.start("?QUOTATIONS", "Quotations");
         if (list == 0) return ::testing::AssertionFailure() << "no Quotations list";
         ui::WindowId form = 0;
         if (auto r = ok(u.user->press(list, "?INSERT:4", kStep), "insert"); !r) return r;
         if (auto r = ok(u.user->wait_window("Record Will Be Added", kStep, &form), "form"); !r)
           return r;
         for (const char* item : {"Chair", "Lamp"}) {
           ui::WindowId line = 0;
           if (auto r = ok(u.user->press(form, "?INSERT", kStep), "line"); !r) return r;
           if (auto r = ok(u.user->wait_window("Record Will Be Added", kStep, &line), "line form");
               !r)
             return r;
           if (line == form) return ::testing::AssertionFailure() << "no line form";
           if (auto r = ok(u.user->type(line, "?QDET:ITEM", item, kStep), "item"); !r) return r;
           if (auto r = ok(u.user->press(line, "?OK", kStep), "line OK"); !r) return r;
         }
         // Both lines are written and listed under the quotation.
         std::vector<std::string> cells;
         return ok(u.user->row(form, "?LIST:3", 2, cells), "the second line");
       },
       [](const fs::path& f) {
         EXPECT_EQ(records(f, "Quotes.isam"), "0");
         EXPECT_EQ(records(f, "Quote Details.isam"), "0");
       },
       30s},
      {"Save Record", none,
       [](RemoteUser& u) {
         const ui::WindowId units = u.start("?UNITS", "Units");
         if (units == 0) return ::testing::AssertionFailure() << "no Units list";
         if (auto r = add_unit(u, units, "kg"); !r) return r;
         ui::WindowId form = 0;
         if (auto r = ok(u.user->pick(units, "?BROWSE:1", 1, kStep), "pick"); !r) return r;
         if (auto r = ok(u.user->press(units, "?CHANGE:4", kStep), "change"); !r) return r;
         if (auto r = ok(u.user->wait_window("Record Will Be Changed", kStep, &form), "form"); !r)
           return r;
         if (auto r = ok(u.user->type(form, "?UNI:UNIT", "kgs", kStep), "type"); !r) return r;
         if (auto r = ok(u.user->close(form, kStep), "close"); !r) return r;
         return ok(u.user->wait_message("save the changes to this record", kStep), "question");
       },
       [](const fs::path& f) {
         EXPECT_EQ(records(f, "Units.isam"), "1");
         EXPECT_EQ(records_with(f, "Units.isam", "kgs"), "0");
       },
       30s},
      {"the locked-file question",
       [](const fs::path& f) -> std::shared_ptr<void> {
         // Products of the first layout, held open by another station: the start asks to retry.
         const storage::FileDef* old = import::Find_Layout("PRODUCTSVER1");
         std::string error;
         EXPECT_EQ(import::Add_Layout_Record(*old, f.string(), {"PRODUCT_ID=1"}, error),
                   storage::kNoError)
             << error;
         struct Holder {
           storage::Connection connection;
           std::vector<unsigned char> record;
           std::unique_ptr<storage::File> file;
         };
         auto h = std::make_shared<Holder>();
         h->record.resize(old->record_size);
         h->file = std::make_unique<storage::File>(*old, h->record.data(), h->connection,
                                                   (f / "Products.isam").string());
         EXPECT_EQ(h->file->open(storage::OpenMode::Shared), storage::kNoError);
         return h;
       },
       [](RemoteUser& u) {
         return ok(u.user->wait_message("is locked by other station", kStep), "question");
       },
       [](const fs::path& f) { EXPECT_EQ(records(f, "Products.isam"), "1"); }, 5s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture s;
    ASSERT_TRUE(s.started()) << s.log();
    std::shared_ptr<void> held = c.before(s.folder());
    Clock::time_point gone;
    {
      RemoteUser u(s);
      ASSERT_EQ(u.error(), "");
      ASSERT_TRUE(c.lead(u)) << u.user->describe();
      gone = Clock::now();
      u.disconnect();
    }
    EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
    const auto took = Clock::now() - gone;
    EXPECT_LT(took, c.ends_within)
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(s.stop(30s), 0);
    held.reset();
    c.check(s.folder());
  }
}

// The settings file of two sessions: the tax changed in one, the deadline days in the other,
// each session ending after the other's change; both changes stay.
TEST(thinclientSessions, SettingsChangedInTwoSessionsAreBothKept) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser a(s), b(s);
  ASSERT_EQ(a.error(), "");
  ASSERT_EQ(b.error(), "");
  const ui::WindowId pa = a.start("?PREFERENCES", "Preferences");
  const ui::WindowId pb = b.start("?PREFERENCES", "Preferences");
  ASSERT_NE(pa, 0u) << a.user->describe();
  ASSERT_NE(pb, 0u) << b.user->describe();
  ASSERT_TRUE(a.user->type(pa, "?GLO:PREF:TAX", "7.5", kStep).ok());
  ASSERT_TRUE(a.user->press(pa, "?CLOSE", kStep).ok());
  ASSERT_TRUE(b.user->tab(pb, "?TAB4", kStep).ok());
  ASSERT_TRUE(b.user->type(pb, "?GLO:DAYSBEFOREDEADLINE", "14", kStep).ok());
  ASSERT_TRUE(b.user->press(pb, "?CLOSE", kStep).ok());
  a.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
  b.disconnect();
  EXPECT_EQ(s.wait_ended(2, 60s), "exit status 0") << s.log();
  EXPECT_EQ(s.stop(30s), 0);
  std::ifstream in(s.folder() / "Tarnuvo.INI");
  const std::string ini((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(ini.find("GLO:PREF:Tax=7.5"), std::string::npos) << ini;
  EXPECT_NE(ini.find("GLO:DaysBeforeDeadline=14"), std::string::npos) << ini;
}

// Sessions ended together by the listener's SIGTERM each write as they close: the backup's
// settings (the first time, each session finds none and adds them) and, with a backup at the end,
// an archive and its log line each. Every one of them lands.
TEST(thinclientSessions, SessionsEndingTogetherKeepEveryClosingWrite) {
  struct Case {
    size_t sessions;
    bool backup_at_end;
  };
  for (const Case c : {Case{2, false}, Case{8, false}, Case{8, true}}) {
    SCOPED_TRACE(std::to_string(c.sessions) + (c.backup_at_end ? " with a backup at the end" : ""));
    ServerFixture s;
    ASSERT_TRUE(s.started()) << s.log();
    if (c.backup_at_end) {
      backup::Store store((s.folder() / "DataBackup.isam").string());
      backup::Settings settings;
      settings.at_end = true;
      settings.smart_exit = false;
      settings.keep = 20;
      ASSERT_TRUE(store.save(settings)) << store.error();
    }
    std::vector<std::unique_ptr<RemoteUser>> users;
    for (size_t i = 0; i < c.sessions; ++i) {
      users.push_back(std::make_unique<RemoteUser>(s));
      ASSERT_EQ(users.back()->error(), "");
      ASSERT_NE(users.back()->frame(), 0u) << users.back()->user->describe();
    }
    EXPECT_EQ(s.stop(120s), 0);
    const std::string log = s.log();
    size_t clean = 0;
    for (size_t at = log.find("ended: exit status 0"); at != std::string::npos;
         at = log.find("ended: exit status 0", at + 1))
      ++clean;
    EXPECT_EQ(clean, c.sessions) << log;
    EXPECT_EQ(log.find("backup: "), std::string::npos) << log;
    EXPECT_EQ(sql(s.folder(), "DataBackup.isam",
                  "SELECT count(*) FROM records WHERE hex(substr(image, 1, 1)) = '53'"),
              "1");
    if (!c.backup_at_end) continue;
    EXPECT_EQ(sql(s.folder(), "DataBackup.isam",
                  "SELECT count(*) FROM records WHERE hex(substr(image, 1, 1)) = '4C'"),
              std::to_string(c.sessions));
    size_t archives = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(s.folder() / "Backup", ec))
      if (e.path().extension() == ".zip") ++archives;
    EXPECT_EQ(archives, c.sessions);
  }
}

// Server mode: the Products button opens the server's product list, and a path on the client is
// no path here: the picture's file lookup takes no server path the client names.
TEST(thinclientSessions, ServerModeOpensProductsServerAndTakesNoServerPathFromTheClient) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId products = u.start("?PRODUCTS_BUTTON", "Products");
  ASSERT_NE(products, 0u) << u.user->describe();
  ui::WindowState p;
  ASSERT_TRUE(u.user->window(products, p).ok());
  EXPECT_EQ(p.procedure, "Products_Server");

  ui::WindowId form = 0;
  ASSERT_TRUE(u.user->press(products, "?INSERT:4", kStep).ok());
  ASSERT_TRUE(u.user->wait_window("Record Will Be Added", kStep, &form).ok());
  ASSERT_TRUE(u.user->type(form, "?PRO:PRODUCT_CODE", "A1", kStep).ok());
  ASSERT_TRUE(u.user->press(form, "?OK", kStep).ok());
  ASSERT_FALSE(u.user->is_open(form)) << u.user->describe();
  ASSERT_TRUE(u.user->press(products, "?INSERT:2", kStep).ok());
  ASSERT_TRUE(u.user->wait_window("Record Will Be Added", kStep, &form).ok());
  // The dialog is the client's; an answer naming a server path without sending the file
  // counts as cancelled: the path stays empty.
  ASSERT_TRUE(u.user->press(form, "?LOOKUPFILE", kStep).ok());
  ASSERT_TRUE(u.user->wait_dialog(ui::DialogKind::File, kStep).ok()) << u.user->describe();
  ASSERT_TRUE(u.user->answer_file("Tarnuvo.users", kStep).ok());
  ASSERT_TRUE(u.user->settle(form, kStep).ok());
  std::string path;
  ASSERT_TRUE(u.user->text(form, "?LOC:PIC_PATH", path).ok());
  EXPECT_EQ(path, "");
  ASSERT_TRUE(u.user->press(form, "?CANCEL", kStep).ok());
  ASSERT_TRUE(u.user->press(products, "?CLOSE", kStep).ok());
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
}

// A record of the current layout of `label` written into the data folder before any session.
::testing::AssertionResult seed(const fs::path& folder, const char* label,
                                const std::vector<std::string>& fields) {
  const data::LabelDef* l = dictionary::find_label(label);
  if (!l || !l->file) return ::testing::AssertionFailure() << "no label " << label;
  std::string error;
  if (import::Add_Layout_Record(*l->file, folder.string(), fields, error) != storage::kNoError)
    return ::testing::AssertionFailure() << label << ": " << error;
  return ::testing::AssertionSuccess();
}

// Two desks on one quotation: a discount given at desk A changes its totals; desk B's open list
// shows the new line and the saved totals under it.
TEST(thinclientSessions, TheOtherDesksListShowsTheSavedTotals) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  ASSERT_TRUE(
      seed(s.folder(), "Quotes",
           {"Quote_Number=1", "Name=Acme", "Discount=10", "SubTotal=30.00", "Total=30.00"}));
  ASSERT_TRUE(
      seed(s.folder(), "Quote_Details",
           {"Quote_Number=1", "Item=Chair", "Qnty=2", "UnitPrice=15.00", "SubTotal=30.00"}));
  RemoteUser a(s), b(s);
  ASSERT_EQ(a.error(), "");
  ASSERT_EQ(b.error(), "");
  const ui::WindowId list_a = a.start("?QUOTATIONS", "Quotations");
  const ui::WindowId list_b = b.start("?QUOTATIONS", "Quotations");
  ASSERT_NE(list_a, 0u) << a.user->describe();
  ASSERT_NE(list_b, 0u) << b.user->describe();
  std::string before;
  const present::Status stored = b.user->wait_control(
      list_b, "?QUO:TOTAL:2",
      [&](const ui::ControlState& c) {
        before = c.text;
        return c.text.find("$30.00") != std::string::npos;
      },
      "the stored total", kStep);
  ASSERT_TRUE(stored.ok()) << stored.message();

  ui::WindowId form = 0;
  ASSERT_TRUE(a.user->press(list_a, "?CHANGE_QUOTATION_BUTTON", kStep).ok());
  ASSERT_TRUE(a.user->wait_window("Record Will Be Changed", kStep, &form).ok());
  ASSERT_TRUE(a.user->press(form, "?DISCOUNT", kStep).ok());
  ASSERT_TRUE(a.user->wait_message("What kind of discount", kStep).ok());
  ASSERT_TRUE(a.user->answer_message("General", kStep).ok());
  ASSERT_TRUE(a.user
                  ->wait_control(
                      form, "?LIST:3", [](const ui::ControlState& c) { return c.rows.size() >= 2; },
                      "the discount line", kStep)
                  .ok())
      << a.user->describe();
  ASSERT_TRUE(a.user->press(form, "?OK", kStep).ok());
  std::string total, subtotal;
  ASSERT_TRUE(a.user
                  ->wait_control(
                      list_a, "?QUO:TOTAL:2",
                      [&](const ui::ControlState& c) {
                        total = c.text;
                        return c.text != before;
                      },
                      "the saved total", kStep)
                  .ok())
      << a.user->describe();
  ASSERT_TRUE(a.user->text(list_a, "?QUO:SUBTOTAL:2", subtotal).ok());

  EXPECT_TRUE(b.user
                  ->wait_control(
                      list_b, "?LIST_QUOTATION_DETAILS",
                      [](const ui::ControlState& c) { return c.rows.size() >= 2; }, "the new line",
                      kStep)
                  .ok())
      << b.user->describe();
  EXPECT_TRUE(b.user->wait_text(list_b, "?QUO:TOTAL:2", total, kStep).ok()) << b.user->describe();
  EXPECT_TRUE(b.user->wait_text(list_b, "?QUO:SUBTOTAL:2", subtotal, kStep).ok())
      << b.user->describe();
}

// Server mode: the report manager shows an empty tree, though the data folder holds the shipped
// layouts, and none of its buttons starts anything (no print, no design, no question).
TEST(thinclientSessions, TheReportManagerShowsAnEmptyTreeAndItsButtonsStartNothing) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId manager = u.start("?CUSTOMIZE_REPORTS", "Report manager");
  ASSERT_NE(manager, 0u) << u.user->describe();
  bool layouts = false;
  for (const auto& e : fs::directory_iterator(s.folder()))
    layouts = layouts || e.path().extension() == ".rpt";
  EXPECT_TRUE(layouts) << "the shipped layouts are in the data folder";
  const size_t windows = u.user->windows().size();
  for (const char* button :
       {"?RTREPORTSELECTBUTTON", "?EXPAND", "?CONTRACT", "?RTREPORTINSERTBUTTON",
        "?RTREPORTCHANGEBUTTON", "?RTREPORTDELETEBUTTON"}) {
    present::ControlFlags flags;
    ASSERT_TRUE(u.user->flags(manager, button, flags).ok()) << button;
    if (!flags.disabled) {
      EXPECT_TRUE(u.user->press(manager, button, kStep).ok()) << button;
    }
    EXPECT_TRUE(u.user->key(manager, "?TREECONTROL", "Enter", kStep).ok()) << button;
    ASSERT_TRUE(u.user->settle(manager, kStep).ok());
    ui::ControlState tree;
    ASSERT_TRUE(u.user->control(manager, "?TREECONTROL", tree).ok());
    EXPECT_TRUE(tree.rows.empty()) << button;
    EXPECT_EQ(u.user->windows().size(), windows) << button << "\n" << u.user->describe();
  }
  EXPECT_TRUE(u.user->dialogs().empty()) << u.user->describe();
  EXPECT_TRUE(u.user->downloads().empty());
  ASSERT_TRUE(u.user->press(manager, "?CLOSE", kStep).ok());
  EXPECT_TRUE(u.user->wait_closed("Report manager", kStep).ok());
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
}

// An about-window link is opened on the client, and the server's shell layer opens nothing.
TEST(thinclientSessions, AnAboutLinkOpensOnTheClientAndNothingOnTheServer) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId frame = u.frame();
  ASSERT_NE(frame, 0u);
  const std::string link = "https://www.linkedin.com/company/sorvanek";
  auto opened = [&] {
    for (const std::string& url : u.user->opened_urls())
      if (url == link) return true;
    return false;
  };
  // The about window closes by itself after a while: a press that found it gone is tried again.
  for (int attempt = 0; attempt < 5 && !opened(); ++attempt) {
    ASSERT_TRUE(u.user->press(frame, "?ABOUT", kStep).ok()) << u.user->describe();
    ui::WindowId about = 0;
    for (auto t0 = Clock::now(); about == 0 && Clock::now() - t0 < kStep;) {
      for (const auto& w : u.user->windows())
        if (w.procedure == "Splash") about = w.id;
      if (about == 0) u.user->wait_window("\x01", 50ms);  // wakes on the next message
    }
    ASSERT_NE(about, 0u) << u.user->describe();
    if (!u.user->press(about, "?LIN", kStep).ok()) continue;
    for (auto t0 = Clock::now(); !opened() && Clock::now() - t0 < kStep;)
      u.user->wait_window("\x01", 50ms);
  }
  EXPECT_TRUE(opened()) << u.user->describe();
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
  EXPECT_EQ(s.log().find("not opened on the server"), std::string::npos) << s.log();
}

// Products_Server names a picture file for the picture row: the default picture for a row with no
// path (whatever picture data it holds), and for a path outside the data folder, whose bytes are
// never sent; a path inside the data folder is sent.
TEST(thinclientSessions, ProductsServerShowsTheDefaultPictureAndSendsNothingFromOutside) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  const fs::path outside = s.folder().parent_path() / "x.jpg";
  const bool made_outside = !fs::exists(outside);
  if (made_outside) std::ofstream(outside) << "outside the data folder";
  std::ofstream(s.folder() / "shelf.png") << "inside the data folder";
  ASSERT_TRUE(seed(s.folder(), "Products", {"Product_ID=1", "Product_Code=A1", "Item=Chair"}));
  ASSERT_TRUE(seed(s.folder(), "Pictures",
                   {"Product_ID=1", "Picture_ID=1", "PICTURE=stored picture bytes"}));
  ASSERT_TRUE(seed(s.folder(), "Pictures", {"Product_ID=1", "Picture_ID=2", "PATH=/etc/passwd"}));
  ASSERT_TRUE(seed(s.folder(), "Pictures", {"Product_ID=1", "Picture_ID=3", "PATH=../x.jpg"}));
  ASSERT_TRUE(seed(s.folder(), "Pictures", {"Product_ID=1", "Picture_ID=4", "PATH=shelf.png"}));
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId products = u.start("?PRODUCTS_BUTTON", "Products");
  ASSERT_NE(products, 0u) << u.user->describe();
  const char* const shown[] = {".\\productos_pic.jpg", ".\\productos_pic.jpg",
                               ".\\productos_pic.jpg", "shelf.png"};
  for (int row = 1; row <= 4; ++row) {
    // The picture list's page holds 3 rows: the 4th picture is reached with Down, as a user would.
    const bool on_page = row <= 3;
    ASSERT_TRUE((on_page ? u.user->pick(products, "?LIST:2", row, kStep)
                         : u.user->key(products, "?LIST:2", "Down", kStep))
                    .ok())
        << row << u.user->describe();
    ASSERT_TRUE(u.user->settle(products, kStep).ok());
    ui::ControlState picture;
    ASSERT_TRUE(u.user->control(products, "?PICTURE", picture).ok());
    EXPECT_EQ(picture.icon, shown[row - 1]) << "row " << row;
    EXPECT_EQ(picture.image, "") << "row " << row << ": no record's bytes";
  }
  ASSERT_TRUE(u.user->press(products, "?CLOSE", kStep).ok());
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
  bool shelf = false;
  for (const present::PictureBytes& p : u.pictures()) {
    EXPECT_NE(p.name, "/etc/passwd");
    EXPECT_NE(p.name, "../x.jpg");
    EXPECT_EQ(p.bytes.find("outside the data folder"), std::string::npos) << p.name;
    EXPECT_EQ(p.bytes.find("root:"), std::string::npos) << p.name;
    shelf = shelf || (p.name == "shelf.png" && p.bytes == "inside the data folder");
  }
  EXPECT_TRUE(shelf) << "a picture inside the data folder is sent";
  if (made_outside) fs::remove(outside);
}

// A project's requirement texts at their full 2,047 bytes, with line breaks, go from the client
// into the data file whole and come back to the client whole.
TEST(thinclientSessions, RequirementTextsOfTwoThousandFortySevenBytesCrossBothWaysWhole) {
  ServerFixture s;
  ASSERT_TRUE(s.started()) << s.log();
  auto text = [](char mark) {
    std::string t;
    for (int line = 1; t.size() < 2047; ++line)
      t += std::string("Line ") + mark + std::to_string(line) + " of the requirements\r\n";
    t.resize(2046);
    return t + mark;
  };
  const std::string requirements = text('R'), demo = text('D');
  ASSERT_EQ(requirements.size(), 2047u);
  RemoteUser u(s);
  ASSERT_EQ(u.error(), "");
  const ui::WindowId list = u.start("?PROJECTS", "Projects");
  ASSERT_NE(list, 0u) << u.user->describe();
  ui::WindowId form = 0;
  ASSERT_TRUE(u.user->press(list, "?INSERT:4", kStep).ok());
  ASSERT_TRUE(u.user->wait_window("Record Will Be Added", kStep, &form).ok());
  ASSERT_TRUE(u.user->type(form, "?PROJ:INITIALREQUIREMENTS", requirements, kStep).ok());
  ASSERT_TRUE(u.user->type(form, "?PROJ:DEMOCONDUCTEDREQUIRED", demo, kStep).ok());
  ASSERT_TRUE(u.user->press(form, "?OK", kStep).ok());
  ASSERT_TRUE(u.user->wait_closed("Record Will Be Added", kStep).ok()) << u.user->describe();
  EXPECT_EQ(records_with(s.folder(), "Projects.isam", requirements), "1");
  EXPECT_EQ(records_with(s.folder(), "Projects.isam", demo), "1");

  ASSERT_TRUE(u.user->pick(list, "?BROWSE:1", 1, kStep).ok());
  ASSERT_TRUE(u.user->press(list, "?CHANGE:4", kStep).ok());
  ASSERT_TRUE(u.user->wait_window("Record Will Be Changed", kStep, &form).ok())
      << u.user->describe();
  std::string back;
  ASSERT_TRUE(u.user->text(form, "?PROJ:INITIALREQUIREMENTS", back).ok());
  EXPECT_EQ(back, requirements);
  ASSERT_TRUE(u.user->text(form, "?PROJ:DEMOCONDUCTEDREQUIRED", back).ok());
  EXPECT_EQ(back, demo);
  ASSERT_TRUE(u.user->press(form, "?CANCEL", kStep).ok());
  ASSERT_TRUE(u.user->press(list, "?CLOSE", kStep).ok());
  u.disconnect();
  EXPECT_EQ(s.wait_ended(1, 60s), "exit status 0") << s.log();
}

}  // namespace
}  // namespace tarnuvo::server::test
