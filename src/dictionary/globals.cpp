#include "dictionary/globals.h"

#include <limits>

#include "platform/core/casefold.h"

namespace tarnuvo {
namespace {
constexpr std::string_view kSection = "Preserved";
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr const char* kKeys[] = {"GLO:Mode", "GLO:PREF:Tax", "GLO:DaysBeforeQuoteExpires",
                                 "GLO:Max_Main", "GLO:DaysBeforeDeadline"};
}  // namespace

PreservedGlobals GLO;
thread_local std::string Import_Field;
thread_local std::string Import_File_Name;

std::string PreservedGlobals::Mode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mode_.str();
}
bool PreservedGlobals::server_mode() const { return to_upper(Mode()) == "SERVER"; }
bool PreservedGlobals::local_mode() const { return to_upper(Mode()) == "LOCAL"; }
Decimal<7, 2> PreservedGlobals::PREF_Tax() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tax_;
}
int32_t PreservedGlobals::DaysBeforeQuoteExpires() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return quote_days_;
}
uint8_t PreservedGlobals::Max_Main() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_main_;
}
int32_t PreservedGlobals::DaysBeforeDeadline() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deadline_days_;
}

PreservedGlobals::Values PreservedGlobals::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return Values{mode_.str(), tax_, quote_days_, max_main_, deadline_days_};
}

void PreservedGlobals::set_Mode(std::string_view mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_.set(mode);
}
void PreservedGlobals::set_PREF_Tax(Decimal<7, 2> tax) {
  std::lock_guard<std::mutex> lock(mutex_);
  tax_ = tax;
}
void PreservedGlobals::set_DaysBeforeQuoteExpires(int32_t days) {
  std::lock_guard<std::mutex> lock(mutex_);
  quote_days_ = days;
}
void PreservedGlobals::set_Max_Main(uint8_t max) {
  std::lock_guard<std::mutex> lock(mutex_);
  max_main_ = max;
}
void PreservedGlobals::set_DaysBeforeDeadline(int32_t days) {
  std::lock_guard<std::mutex> lock(mutex_);
  deadline_days_ = days;
}

void PreservedGlobals::set(const Values& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  mode_.set(v.Mode);
  tax_ = v.PREF_Tax;
  quote_days_ = v.DaysBeforeQuoteExpires;
  max_main_ = v.Max_Main;
  deadline_days_ = v.DaysBeforeDeadline;
}

void PreservedGlobals::FetchPreserved(const IniFile& ini) {
  Values v;
  v.Mode = ini.fetch(kSection, "GLO:Mode");
  // A tax that does not fit decimal(7,2) reads as 0, like any other bad number.
  v.PREF_Tax =
      Decimal<7, 2>::from(ini.fetch_dec(kSection, "GLO:PREF:Tax", 2)).value_or(Decimal<7, 2>{});
  v.DaysBeforeQuoteExpires = static_cast<int32_t>(
      ini.fetch_int(kSection, "GLO:DaysBeforeQuoteExpires", kInt32Min, kInt32Max));
  v.Max_Main = static_cast<uint8_t>(ini.fetch_int(kSection, "GLO:Max_Main", 0, 255));
  v.DaysBeforeDeadline =
      static_cast<int32_t>(ini.fetch_int(kSection, "GLO:DaysBeforeDeadline", kInt32Min, kInt32Max));
  set(v);
  v = snapshot();
  std::lock_guard<std::mutex> lock(mutex_);
  fetched_ = v;
  missing_ = 0;
  // A key counts as missing when the file does not hold it as this run would write it: absent,
  // or text that read as something else (a number that is no number reads as 0).
  const std::string written[] = {v.Mode, v.PREF_Tax.dec().to_plain_string(),
                                 std::to_string(v.DaysBeforeQuoteExpires),
                                 std::to_string(v.Max_Main), std::to_string(v.DaysBeforeDeadline)};
  for (int i = 0; i < 5; ++i) {
    fetched_text_[i] = ini.fetch(kSection, kKeys[i]);
    if (fetched_text_[i].empty() || fetched_text_[i] != written[i]) missing_ |= 1u << i;
  }
}

bool PreservedGlobals::UpdatePreserved(IniFile& ini) const {
  Values v = snapshot();
  Values was;
  unsigned missing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    was = fetched_;
    missing = missing_;
    // A key another session wrote since this one read the file is no longer missing: its
    // value stands.
    for (int i = 0; i < 5; ++i)
      if ((missing & (1u << i)) && ini.fetch(kSection, kKeys[i]) != fetched_text_[i])
        missing &= ~(1u << i);
  }
  // Only what this run changed, or what the file lacks: two sessions on one settings file keep
  // each other's changes.
  auto wanted = [&](int i, bool changed) { return changed || (missing & (1u << i)) != 0; };
  bool ok = true;
  if (wanted(0, v.Mode != was.Mode))
    ok = ini.update(kSection, "GLO:Mode", v.Mode) == IniStatus::ok && ok;
  // The tax as a plain number: 7.50 is written "7.5" and reads back as 7.50.
  if (wanted(1, !(v.PREF_Tax == was.PREF_Tax)))
    ok =
        ini.update(kSection, "GLO:PREF:Tax", v.PREF_Tax.dec().to_plain_string()) == IniStatus::ok &&
        ok;
  if (wanted(2, v.DaysBeforeQuoteExpires != was.DaysBeforeQuoteExpires))
    ok = ini.update_int(kSection, "GLO:DaysBeforeQuoteExpires", v.DaysBeforeQuoteExpires) ==
             IniStatus::ok &&
         ok;
  if (wanted(3, v.Max_Main != was.Max_Main))
    ok = ini.update_int(kSection, "GLO:Max_Main", v.Max_Main) == IniStatus::ok && ok;
  if (wanted(4, v.DaysBeforeDeadline != was.DaysBeforeDeadline))
    ok =
        ini.update_int(kSection, "GLO:DaysBeforeDeadline", v.DaysBeforeDeadline) == IniStatus::ok &&
        ok;
  return ok;
}

}  // namespace tarnuvo
