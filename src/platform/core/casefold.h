// Unicode simple case folding of UTF-8 text, for case-insensitive keys, comparisons and search.
#pragma once

#include <string>
#include <string_view>

namespace tarnuvo {

// The text with every character replaced by its simple case folding (mostly its lower case);
// invalid UTF-8 bytes pass through unchanged.
std::string fold_case(std::string_view utf8);

}  // namespace tarnuvo
