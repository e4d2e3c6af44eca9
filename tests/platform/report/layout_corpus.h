// Layouts the loader's tests and the designer's tests share: a good layout using every part of
// the format, and its random mutations (the loader's fuzz corpus).
#pragma once

#include <random>
#include <string>
#include <vector>

namespace tarnuvo::report::test {

inline const char* const kGoodLayout = R"({
  "format": "tarnuvo-report", "name": "Lines", "type": "Invoice",
  "filter": "=N > 0", "order": "-N, +G",
  "page": {"width": 148, "height": 210, "left": 10, "top": 10, "right": 10, "bottom": 10},
  "bands": [
    {"kind": "title", "height": 20, "items": [{"type": "text", "x": 0, "y": 0, "w": 50, "h": 8, "text": "Hello", "font": {"size": 14, "bold": true}}]},
    {"kind": "group_header", "height": 5, "group": "G", "items": [{"type": "field", "name": "G", "w": 40, "h": 5, "border": "lb"}]},
    {"kind": "detail", "height": 5, "items": [
      {"type": "expr", "expr": "N * 2", "picture": "@n-10.2", "w": 30, "h": 5, "align": "right", "hide_if": "N = 3"},
      {"type": "line", "x": 0, "y": 5, "w": 100, "h": 0},
      {"type": "box", "w": 10, "h": 5, "fill": "#aabbcc"},
      {"type": "image", "text": "logo.png", "w": 10, "h": 10}]},
    {"kind": "group_footer", "height": 5, "group": "G"},
    {"kind": "page_footer", "height": 5, "items": [{"type": "page", "w": 40, "h": 5}, {"type": "date", "x": 50, "w": 40, "h": 5}]}
  ]})";

// `count` mutations of kGoodLayout, the same ones on every run: bytes changed, cut out, pieces
// of the format put in, the text cut short.
inline std::vector<std::string> mutated_layouts(int count) {
  std::mt19937 random(20261214);
  const std::string good = kGoodLayout;
  const std::string pieces[] = {"{",         "}",     "[",    "]",      ",",        "\"",
                                ":",         "1e999", "-1",   "null",   "\"kind\"", "\"detail\"",
                                "\"items\"", "9999",  "true", "\\u0000"};
  std::vector<std::string> out;
  for (int round = 0; round < count; ++round) {
    std::string s = good;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = random() % s.size();
      switch (random() % 4) {
        case 0:
          s[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          s.erase(at, 1 + random() % 20);
          break;
        case 2:
          s.insert(at, pieces[random() % std::size(pieces)]);
          break;
        case 3:
          s.resize(at);
          break;
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace tarnuvo::report::test
