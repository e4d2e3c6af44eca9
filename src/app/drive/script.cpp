/*
 * Turns a script's text into Lines. parse_script splits the content at newlines, numbers them from
 * 1 and passes each to parse_line. It drops lines that have no verb (blank or comment only) and
 * keeps the trimmed source of each kept line for failure messages. The first line that cannot be
 * read stops the parse and sets Script::error as "file:number: ..."; the lines before it stay in
 * `lines`. load_script reads the whole file in binary and parses it, or sets an error when the
 * file cannot be opened.
 */
#include "app/drive/script.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tarnuvo::drive {

// The output fields are cleared first, so a blank or comment-only line leaves an empty verb rather
// than the previous line's.
bool parse_line(std::string_view text, Line& out, std::string& error) {
  out.args.clear();
  out.verb.clear();
  size_t i = 0;
  std::vector<Arg> words;
  while (i < text.size()) {
    char c = text[i];
    // Blanks between words are skipped; a carriage return counts as a blank, so CRLF files read
    // like LF files.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    Arg arg;
    if (c == '"') {
      arg.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char d = text[i++];
        // Only \", \\, \r and \n are escapes. Any other backslash stays as written, so "a\tb"
        // keeps the backslash and the t.
        if (d == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
          arg.text += text[i++];
        } else if (d == '\\' && i < text.size() && (text[i] == 'r' || text[i] == 'n')) {
          arg.text += text[i++] == 'r' ? '\r' : '\n';
        } else if (d == '"') {
          closed = true;
          break;
        } else {
          arg.text += d;
        }
      }
      if (!closed) {
        error = "a text has no closing quote";
        return false;
      }
    } else {
      // An unquoted word runs to the next blank, so a '#' or '"' inside it belongs to the word.
      // For example, x#y is one word.
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r')
        arg.text += text[i++];
    }
    words.push_back(std::move(arg));
  }
  // A line with no words is no error: it returns true with an empty verb, and parse_script then
  // skips it.
  if (words.empty()) return true;
  out.verb = words.front().text;
  // Only the verb is lower-cased; the arguments keep their case. For example, `Press ?OK` gives
  // verb "press" and argument "?OK".
  for (char& ch : out.verb) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  out.args.assign(words.begin() + 1, words.end());
  return true;
}

Script parse_script(const std::string& file, std::string_view content) {
  Script script;
  script.file = file;
  std::istringstream in{std::string(content)};
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    Line line;
    std::string error;
    if (!parse_line(text, line, error)) {
      script.error = file + ":" + std::to_string(number) + ": " + error;
      return script;
    }
    if (line.verb.empty()) continue;
    line.number = number;
    // The source drops leading blanks and trailing blanks and CR. The line has a verb here, so b
    // is never npos.
    size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t\r");
    line.source = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    script.lines.push_back(std::move(line));
  }
  return script;
}

Script load_script(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    Script s;
    s.file = file;
    s.error = file + ": cannot be read";
    return s;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return parse_script(file, buffer.str());
}

}  // namespace tarnuvo::drive
