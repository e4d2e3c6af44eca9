#include "platform/core/casefold.h"

namespace tarnuvo {

// ASCII only for now; the full simple folding table replaces this.
std::string fold_case(std::string_view utf8) {
  std::string out(utf8);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace tarnuvo
