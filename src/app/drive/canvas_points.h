// Points on a canvas as a script names them: millimetres within a band named by its kind
// ("title 100 44"), turned into the canvas's hundredths of a millimetre; and words on a written
// PDF's pages where pdftotext -bbox finds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/view_state.h"

namespace tarnuvo::drive {

// "100", "28.5", "-3" millimetres in hundredths (rounded); nullopt when the text is no number.
std::optional<int> hundredths(const std::string& mm);

// The first band shape whose text is `band`; nullptr, with the bands the canvas has in `error`,
// when there is none.
const ui::Shape* find_band(const ui::ControlState& canvas, std::string_view band,
                           std::string& error);

// Whether the first shape (not a band) whose text is `text` lies at (x, y) within the band, in
// hundredths, give or take one: "" when it does, else what was found.
std::string shape_misplaced(const ui::ControlState& canvas, std::string_view text,
                            const ui::Shape& band, int x, int y);

// A word on a PDF page: its text and the top left corner of its box, in points.
struct PdfWord {
  std::string text;
  double x = 0, y = 0;
};
// The words of `pdftotext -bbox` output (HTML), in page order.
std::vector<PdfWord> parse_bbox(std::string_view html);
std::vector<PdfWord> pdf_words(const std::string& pdf);
// Whether some `word` has its top left corner within `tolerance` points of (x, y): "" when one
// does, else where the word was found.
std::string word_misplaced(const std::vector<PdfWord>& words, std::string_view word, double x,
                           double y, double tolerance);

}  // namespace tarnuvo::drive
