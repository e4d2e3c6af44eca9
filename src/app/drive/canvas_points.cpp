/*
 * Turns script millimetre text into hundredths, finds band and other shapes in a canvas state, and
 * parses pdftotext -bbox HTML into words with their top-left corners. The checks return "" on a
 * match and otherwise describe what was found, so a caller can retry until a deadline.
 */
#include "app/drive/canvas_points.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/drive/pdf_tools.h"

namespace tarnuvo::drive {
namespace {

std::string quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Hundredths of a millimetre as a script writes millimetres: "44", "28.5", "-0.25".
std::string mm_text(int hundredths) {
  char buf[32];
  // 2850 prints as "28.50" and is trimmed to "28.5".
  std::snprintf(buf, sizeof buf, "%.2f", hundredths / 100.0);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  // A whole number loses its dot: "44.00" becomes "44".
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string pt_text(double pt) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", pt);
  return buf;
}

// The few entities pdftotext writes in a word.
std::string unescape(std::string_view s) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
      {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [name, c] : kEntities) {
      // At each position the entities are tried in table order, and anything else is copied byte
      // by byte. "&amp;lt;" becomes "&lt;", not decoded twice.
      if (s.substr(i, name.size()) == name) {
        out += c;
        i += name.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

// The number in attribute `name="..."` of a tag; nullopt when it is missing.
std::optional<double> attribute(std::string_view tag, std::string_view name) {
  // The leading space makes the name start an attribute, so "xMin" cannot match the tail of a
  // longer name.
  const std::string key = " " + std::string(name) + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // Without a closing quote, find returns npos and substr takes the rest of the tag.
  const std::string value(
      tag.substr(at + key.size(), tag.find('"', at + key.size()) - at - key.size()));
  char* end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // No digits gives nullopt; text after the number is ignored.
  if (end == value.c_str()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<int> hundredths(const std::string& mm) {
  if (mm.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(mm.c_str(), &end);
  // The whole text must be the number. The 1e6 mm bound keeps the result in int range (1e8
  // hundredths). "1.234" rounds to 123.
  if (end != mm.c_str() + mm.size() || !std::isfinite(v) || std::fabs(v) > 1e6) return std::nullopt;
  return static_cast<int>(std::lround(v * 100));
}

const ui::Shape* find_band(const ui::ControlState& canvas, std::string_view band,
                           std::string& error) {
  std::string bands;
  for (const ui::Shape& s : canvas.shapes) {
    if (s.kind != "band") continue;
    // The bands listed in `error` are all of them, since a match returns first.
    if (s.text == band) return &s;
    bands += (bands.empty() ? "" : ", ") + s.text;
  }
  error = canvas.equate + " has no band " + quoted(band) +
          " (its bands: " + (bands.empty() ? std::string("none") : bands) + ")";
  return nullptr;
}

std::string shape_misplaced(const ui::ControlState& canvas, std::string_view text,
                            const ui::Shape& band, int x, int y) {
  for (const ui::Shape& s : canvas.shapes) {
    // Only the first non-band shape with this text decides; a later one in the right place is
    // never looked at.
    if (s.kind == "band" || s.text != text) continue;
    // y is compared relative to the band's top while x is absolute; each may be off by one
    // hundredth.
    const int dy = s.y - band.y;
    if (std::abs(s.x - x) <= 1 && std::abs(dy - y) <= 1) return {};
    return "the " + s.kind + " " + quoted(text) + " is at " + mm_text(s.x) + " " + mm_text(dy) +
           " in " + band.text;
  }
  std::string texts;
  for (const ui::Shape& s : canvas.shapes)
    if (s.kind != "band" && s.kind != "grid") texts += (texts.empty() ? "" : ", ") + quoted(s.text);
  return canvas.equate + " has no shape " + quoted(text) +
         " (its shapes: " + (texts.empty() ? std::string("none") : texts) + ")";
}

std::vector<PdfWord> parse_bbox(std::string_view html) {
  std::vector<PdfWord> out;
  for (size_t at = html.find("<word "); at != std::string_view::npos;
       at = html.find("<word ", at + 1)) {
    const size_t tag_end = html.find('>', at);
    const size_t close = html.find("</word>", at);
    // A tag without its end or its closing element ends the parse, and later words are lost.
    if (tag_end == std::string_view::npos || close == std::string_view::npos || close < tag_end)
      break;
    const std::string_view tag = html.substr(at, tag_end - at);
    const auto x = attribute(tag, "xMin");
    const auto y = attribute(tag, "yMin");
    // A word without xMin or yMin is skipped.
    if (!x || !y) continue;
    out.push_back({unescape(html.substr(tag_end + 1, close - tag_end - 1)), *x, *y});
  }
  return out;
}

std::vector<PdfWord> pdf_words(const std::string& pdf) {
  // The "-" sends the text to standard output; stderr is discarded.
  return parse_bbox(run_tool("pdftotext -bbox " + shell_quoted(pdf) + " - 2>/dev/null"));
}

std::string word_misplaced(const std::vector<PdfWord>& words, std::string_view word, double x,
                           double y, double tolerance) {
  std::string seen;
  for (const PdfWord& w : words) {
    if (w.text != word) continue;
    // Any one word within tolerance on both axes is enough; the positions of the others are
    // collected for the message.
    if (std::fabs(w.x - x) <= tolerance && std::fabs(w.y - y) <= tolerance) return {};
    seen += (seen.empty() ? "" : ", ") + pt_text(w.x) + " " + pt_text(w.y);
  }
  if (seen.empty()) return "the PDF has no word " + quoted(word);
  return quoted(word) + " is at " + seen;
}

}  // namespace tarnuvo::drive
