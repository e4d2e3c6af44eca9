// Where the lists keep their formats: the settings file locally, Formats.FDB in server mode
// (the same form), read when a list's store is made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "catalogs/list_window.h"
#include "platform/core/ini.h"
#include "support/temp_folder.h"

namespace tarnuvo::catalogs {
namespace {

namespace fs = std::filesystem;

TEST(FormatsFile, ASessionsListFormatGoesToFormatsFdbNotTheSettingsFile) {
  test_support::TempFolder folder("tarnuvo-formats");
  const fs::path before = fs::current_path();
  fs::current_path(folder.path());
  ui::ListFormat format;
  format.columns = *ui::parse_format("80L(2)|M~Unit~C(2)@s34@");
  format.order = "+UNI:Unit";
  GLO.set_Mode("SERVER");
  EXPECT_TRUE(ui::IniFormatStore(kFormatsFile).Save("Units", format));
  EXPECT_FALSE(fs::exists(folder.path() / "Tarnuvo.INI")) << "a session's format stays out of it";
  GLO.set_Mode("LOCAL");
  EXPECT_TRUE(ui::IniFormatStore(kFormatsFile).Save("Units", format));
  GLO.set_Mode("");
  fs::current_path(before);
  EXPECT_EQ(IniFile(folder.path() / "Formats.FDB").fetch("Units", "Format"),
            "80L(2)|M~Unit~C(2)@s34@");
  EXPECT_EQ(IniFile(folder.path() / "Formats.FDB").fetch("Units", "Order"), "+UNI:Unit");
  EXPECT_EQ(IniFile(folder.path() / "Tarnuvo.INI").fetch("Units", "Format"),
            "80L(2)|M~Unit~C(2)@s34@");
}

}  // namespace
}  // namespace tarnuvo::catalogs
