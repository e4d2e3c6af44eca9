// Reading a written PDF back with poppler's tools (pdfinfo, pdftotext): for the drive tool's
// expectations and for tests.
#pragma once

#include <cstdio>
#include <string>

namespace tarnuvo::drive {

// What `command` writes to its standard output.
inline std::string run_tool(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The path in single quotes for the shell.
inline std::string shell_quoted(const std::string& path) {
  std::string out = "'";
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The PDF's text as `pdftotext -layout` reads it.
inline std::string pdf_text(const std::string& pdf) {
  return run_tool("pdftotext -layout " + shell_quoted(pdf) + " - 2>&1");
}

// The value pdfinfo shows for `key` ("Pages", "Page size"); "(no KEY)" when it shows none.
inline std::string pdf_info(const std::string& pdf, const std::string& key) {
  const std::string info = "\n" + run_tool("pdfinfo " + shell_quoted(pdf) + " 2>&1");
  const size_t at = info.find("\n" + key + ":");
  if (at == std::string::npos) return "(no " + key + ")";
  const size_t start = info.find_first_not_of(' ', at + key.size() + 2);
  if (start == std::string::npos) return {};
  return info.substr(start, info.find('\n', start) - start);
}

}  // namespace tarnuvo::drive
