// A small RTF reader for tests: whether the groups balance, the page breaks, and the paragraphs
// of text per page; and the text unrtf reads from a file.
#pragma once

#include <QString>
#include <array>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tarnuvo::rtf_test {

// What the reader finds in an RTF text: whether its groups balance in one outer group, how many
// page breaks it holds, and the paragraphs of text per page, a table cell counting as one (font
// and colour tables, pictures and "{\*" destinations skipped, \uN decoded with its fallback
// dropped).
struct ReadRtf {
  bool balanced = false;
  int page_breaks = 0;
  std::vector<std::vector<std::string>> pages{1};
};

inline ReadRtf read_rtf(const std::string& rtf) {
  ReadRtf out;
  int depth = 0, outer_groups = 0;
  int skip_depth = 0;  // depth of a skipped destination, 0 when none
  std::u16string para;
  bool ok = true;
  auto flush = [&] {
    out.pages.back().push_back(QString::fromStdU16String(para).toStdString());
    para.clear();
  };
  for (size_t i = 0; i < rtf.size() && ok; ++i) {
    const char c = rtf[i];
    if (c == '{') {
      if (++depth == 1) ++outer_groups;
      if (skip_depth == 0 &&
          (rtf.compare(i + 1, 2, "\\*") == 0 || rtf.compare(i + 1, 8, "\\fonttbl") == 0 ||
           rtf.compare(i + 1, 9, "\\colortbl") == 0 || rtf.compare(i + 1, 5, "\\pict") == 0))
        skip_depth = depth;
    } else if (c == '}') {
      if (depth == skip_depth) skip_depth = 0;
      ok = --depth >= 0;
    } else if (c == '\\') {
      const char n = i + 1 < rtf.size() ? rtf[i + 1] : '\0';
      if (n == '{' || n == '}' || n == '\\') {
        if (skip_depth == 0) para += static_cast<char16_t>(n);
        ++i;
        continue;
      }
      if (n == '\'') {
        i += 3;  // a code page byte: only ever a fallback here
        continue;
      }
      size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      const std::string word = rtf.substr(i + 1, j - i - 1);
      size_t k = j;
      if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k]))))
        ++k;
      while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
      const std::string number = rtf.substr(j, k - j);
      if (k < rtf.size() && rtf[k] == ' ') ++k;  // the delimiting space belongs to the word
      i = k - 1;
      if (skip_depth != 0) continue;
      if (word == "u") {
        para += static_cast<char16_t>(static_cast<int16_t>(std::stoi(number)));
        // The one-character fallback (\uc1): a plain character or a \'xx byte.
        if (i + 1 < rtf.size() && rtf[i + 1] == '\\' && i + 2 < rtf.size() && rtf[i + 2] == '\'')
          i += 4;
        else
          i += 1;
      } else if (word == "par" || word == "cell") {
        flush();
      } else if (word == "page") {
        ++out.page_breaks;
        out.pages.emplace_back();
      } else if (word == "line") {
        para += u'\n';
      } else if (word == "tab") {
        para += u'\t';
      }
    } else if (c != '\n' && c != '\r' && skip_depth == 0 && depth > 0) {
      para += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
  }
  out.balanced = ok && depth == 0 && outer_groups == 1;
  return out;
}

// What `unrtf --text` reads from the file, as Latin-1 (it shows each character beyond it as "?").
inline QString unrtf_text(const std::string& path) {
  const std::string command = "unrtf --text '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string text;
  if (!pipe) return {};
  std::array<char, 4096> buf{};
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0;)
    text.append(buf.data(), n);
  return QString::fromLatin1(text);
}

}  // namespace tarnuvo::rtf_test
