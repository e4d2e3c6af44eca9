// Fuzzy matcher: how well a search query matches a text, as a score from 0 to 100.
//
// The lists' search box orders (and some lists also filter, at 60) their rows by this score, so
// it has to be cheap, deterministic and forgiving of typing errors. The score is defined as:
//
//   1. Both texts are read as UTF-8 (an invalid byte counts as a character of its own). With the
//      ignore-case option (on by default) every character is replaced by its simple case folding
//      (casefold.h). In the text, leading and trailing blanks are dropped and every run of blanks
//      counts as one space. Blanks are space, tab, CR, LF, VT, FF, NUL and U+00A0.
//   2. The query is split into words at blanks. A query without words scores 100 against any
//      text (it asks for nothing).
//   3. Each query word w of m characters gets a distance d: the least number of edits that turn w
//      into some substring of the text, an edit being one character inserted, deleted or
//      substituted, or two adjacent characters swapped (optimal string alignment distance).
//      With the whole-words option (off by default) the substring must instead be one whole
//      word of the text: a maximal run of letters, digits and '_' (every non-ASCII character
//      counts as a letter).
//   4. The word scores s = 100 - round(125 * d / m), at least 0 (round: halves go up). An exact
//      occurrence scores 100; for a word of 8 characters one typo or swap gives 84, two 69,
//      three 53; for 5 characters one gives 75; for a 3-character word one gives 58.
//   5. The query's score is the mean of its words' scores weighted by their lengths m, rounded
//      (halves up). So "smith john" scores 100 against "John Smith", the order of the words
//      does not count, and a long word weighs more than a short one.
//
// Consequences worth knowing: the score is not symmetric; extra text around a match costs
// nothing; a query word longer than the whole text loses a point per missing character.
//
// Cost: words of up to 64 characters run a bit-parallel algorithm, one step of a dozen word
// operations per text character; longer words fall back to the plain table algorithm.
//
// Thread safety: a FuzzyMatcher and a FuzzyQuery are immutable once set up; any number of
// threads may score with them at once. set_options must not run while another thread scores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnuvo {

struct FuzzyOptions {
  bool ignore_case = true;
  bool whole_words = false;
};

// A query prepared once for scoring many texts (the rows of a list).
class FuzzyQuery {
 public:
  FuzzyQuery() = default;
  FuzzyQuery(std::string_view query, FuzzyOptions options);

  // The query text this was prepared from.
  const std::string& text() const { return text_; }
  const FuzzyOptions& options() const { return options_; }
  size_t word_count() const { return words_.size(); }

  // Score of `text` against this query, 0 to 100 (see the top of this file).
  int score(std::string_view text) const;

 private:
  struct Word {
    std::vector<char32_t> chars;
    uint64_t ascii_mask[128] = {};
    std::vector<std::pair<char32_t, uint64_t>> other_masks;
    uint64_t mask(char32_t c) const;
  };
  int word_distance(const Word& w, const char32_t* text, size_t n) const;

  std::string text_;
  FuzzyOptions options_;
  std::vector<Word> words_;
  uint64_t total_length_ = 0;
};

class FuzzyMatcher {
 public:
  FuzzyMatcher() = default;
  explicit FuzzyMatcher(FuzzyOptions options) : options_(options) {}

  const FuzzyOptions& options() const { return options_; }
  // Not to be called while another thread scores with this matcher.
  void set_options(FuzzyOptions options) { options_ = options; }

  // Prepares `query` with this matcher's options.
  FuzzyQuery prepare(std::string_view query) const { return FuzzyQuery(query, options_); }

  // Score of `text` against `query`, 0 to 100. For many texts, prepare the query once.
  int score(std::string_view query, std::string_view text) const {
    return FuzzyQuery(query, options_).score(text);
  }

 private:
  FuzzyOptions options_;
};

// The process's matcher behind the lists' FuzzyMatch (`GlobalFuzzyMatcher`): start-up registers
// the one it constructed; until then, and without start-up (tests), a default matcher that
// ignores case and is not limited to whole words. Register only while no list scores.
const FuzzyMatcher& global_fuzzy_matcher();
void set_global_fuzzy_matcher(const FuzzyMatcher* matcher);

// The optimal string alignment distance between `a` and `b` (the whole of both), and the least
// such distance between `a` and any substring of `b`. Plain table algorithms, O(|a|*|b|): the
// reference the matcher is tested against, and its fall-back for long words.
int osa_distance(std::u32string_view a, std::u32string_view b);
int osa_substring_distance(std::u32string_view a, std::u32string_view b);

}  // namespace tarnuvo
