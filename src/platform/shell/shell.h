// Opening a link or a file with the desktop's own opener (a web address in the browser, a mail
// address in the mail program, a written document in its program). Only http, https and mailto
// links and existing regular files are opened, as one argument of the opener program, never
// through a command line a shell reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarnuvo::shell {

// An absolute http, https or mailto link without white space or control characters.
bool openable_url(std::string_view url);

// What opens a link; answers whether it could be handed over. The default starts "xdg-open"
// with the link as its only argument and does not wait for it.
using Opener = std::function<bool(const std::string& url)>;
// Replaces the opener (tests, a presenter that opens links on another machine); an empty
// function puts the default back. Thread-safe.
void set_opener(Opener opener);

// Opens `url` when it is openable; answers whether it was handed to the opener.
bool open_url(std::string_view url);

// What opens a file, given its absolute name; the default is the link opener's program. An
// empty function puts the default back. Thread-safe.
void set_file_opener(Opener opener);

// Opens `path` when it names an existing regular file (a link to one counts), handing the
// opener its absolute name so that it can never read as an option; answers whether it was
// handed over.
bool open_file(std::string_view path);

}  // namespace tarnuvo::shell
