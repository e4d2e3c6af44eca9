// What the sales window tests share: the scripted user's reads of a form (texts trimmed, flags,
// message boxes), finding the window a new procedure thread opened, and a stand-in for the
// add-product dialogs that writes one known line and notes the document number it was given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/window_test_support.h"
#include "dictionary/thread_dictionary.h"
#include "platform/data/record_text.h"
#include "platform/ui/runtime.h"
#include "sales/document_rules.h"

namespace tarnuvo::sales::testing {

// `s` without its leading and trailing blanks.
std::string trimmed(std::string s);

// The title a form opened with `request` shows ("Record Will Be Added", ...).
const char* form_title(uint8_t request);

// The document numbers the stand-in add-product dialogs saw, in the order of their calls;
// safe across threads.
void clear_seen();
std::vector<int32_t> seen();
void note_seen(int32_t number);

// Stands in for an add-product dialog: notes `number`, writes one line of one chair at 80.00 to
// the document `number` in the lines' file `label` (`line` its record; `set_number(line, number)`
// sets the line's document number: the records are packed, so no member pointer) and answers the
// request completed.
template <class Line, class SetNumber>
void add_chair_line(const char* label, Line& line, SetNumber set_number, int32_t number) {
  note_seen(number);
  data::FileManager* fm = dictionary::FileManager_of(label);
  (void)fm->Open();  // set-up: the test checks what follows
  data::clear_record(fm->def(), fm->buffer());
  set_number(line, number);
  line.Item = "Chair";
  line.Qnty = 1;
  Money::parse("80.00")->store(line.UnitPrice);
  Money::parse("80.00")->store(line.SubTotal);
  (void)fm->Insert();  // set-up: the test checks what follows
  fm->Close();
  ui::Response_Code = ui::RequestCompleted;
}

class SalesWindowTest : public catalogs::testing::WindowTest {
 protected:
  // The windows open now.
  std::vector<ui::WindowId> known_windows();
  // The window titled `title` that is not one of `known` once it shows; 0 when none does.
  ui::WindowId wait_new_window(std::string_view title, const std::vector<ui::WindowId>& known);
  // A second window titled `title` besides `first` once it shows; 0 when none does.
  ui::WindowId wait_second_window(std::string_view title, ui::WindowId first);

  // The control's text, trimmed.
  std::string shown(ui::WindowId w, std::string_view equate);
  present::ControlFlags flags(ui::WindowId w, std::string_view equate);
  // Waits until the control shows `text` (trimmed).
  ::testing::AssertionResult shows(ui::WindowId w, std::string_view equate, std::string text);
  // The text of the message box now shown, answered with `button`.
  std::string message_ok(std::string_view button = "OK");
};

}  // namespace tarnuvo::sales::testing
