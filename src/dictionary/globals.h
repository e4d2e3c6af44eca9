// The preserved globals: five settings shared by every thread, read from section "Preserved" of
// the settings file at start and written back at a normal end.
//
// Each global is read and written whole under one lock, so a reader sees its old or its new
// value, never a mix; snapshot() reads all five consistently.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/decimal.h"
#include "platform/core/fields.h"
#include "platform/core/ini.h"

namespace tarnuvo {

// The settings file's name, in the data folder (the program's current folder).
inline constexpr const char* kSettingsFile = "Tarnuvo.INI";

class PreservedGlobals {
 public:
  struct Values {
    std::string Mode;        // "SERVER" or "LOCAL" (at most 49 bytes)
    Decimal<7, 2> PREF_Tax;  // tax percent on quotations and invoices
    int32_t DaysBeforeQuoteExpires = 0;
    uint8_t Max_Main = 0;  // 1 = the frame opens maximised
    int32_t DaysBeforeDeadline = 0;
  };

  PreservedGlobals() { mode_.clear(); }

  std::string Mode() const;
  Decimal<7, 2> PREF_Tax() const;
  int32_t DaysBeforeQuoteExpires() const;
  uint8_t Max_Main() const;
  int32_t DaysBeforeDeadline() const;
  Values snapshot() const;
  // Whether GLO:Mode (in any letter case) names server mode (the program serves thin clients)
  // or local mode (the desktop).
  bool server_mode() const;
  bool local_mode() const;

  // Mode is cut to its field (cstr(50)) at a character boundary.
  void set_Mode(std::string_view mode);
  void set_PREF_Tax(Decimal<7, 2> tax);
  void set_DaysBeforeQuoteExpires(int32_t days);
  void set_Max_Main(uint8_t max);
  void set_DaysBeforeDeadline(int32_t days);
  void set(const Values& v);

  // Reads the five from section "Preserved" (missing, not a number or out of range → 0 / empty).
  void FetchPreserved(const IniFile& ini);
  // Writes to section "Preserved" each of the five that this run changed since FetchPreserved
  // or that the file lacked then (so another process's change of another key survives); false
  // when the file could not be written.
  bool UpdatePreserved(IniFile& ini) const;

 private:
  mutable std::mutex mutex_;
  CStr<50> mode_;
  Decimal<7, 2> tax_;
  int32_t quote_days_ = 0;
  uint8_t max_main_ = 0;
  int32_t deadline_days_ = 0;
  Values fetched_;               // as FetchPreserved read them
  unsigned missing_ = 0x1F;      // bit i: key i was missing then (all, before any fetch)
  std::string fetched_text_[5];  // each key's text in the file then
};

extern PreservedGlobals GLO;

// The CSV import's per-thread values (each thread starts with both empty): the current field's
// text, at most 4000 bytes and kept without padding, and the name (with its path) of the import
// file.
extern thread_local std::string Import_Field;
extern thread_local std::string Import_File_Name;

}  // namespace tarnuvo
