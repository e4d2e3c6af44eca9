// Scripts of the scripted-user tool: one verb and its arguments a line, texts in double quotes
// (with \" and \\ inside), "#" starting a comment outside quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnuvo::drive {

struct Arg {
  std::string text;
  bool quoted = false;
};

struct Line {
  int number = 0;      // 1-based line in the file
  std::string source;  // the line as written, trimmed
  std::string verb;    // lower case
  std::vector<Arg> args;
};

struct Script {
  std::string file;
  std::vector<Line> lines;
  std::string error;  // a line that could not be read ("file:line: ..."); empty when all is well
};

// Splits one line; false with `error` set for an unterminated text.
bool parse_line(std::string_view text, Line& out, std::string& error);
Script parse_script(const std::string& file, std::string_view content);
Script load_script(const std::string& file);

}  // namespace tarnuvo::drive
