#include "platform/core/fuzzy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tarnuvo {
namespace {

// The documented score of one query word at distance d: 100 - round(125 * d / m), at least 0.
int expected_word_score(int d, size_t m) {
  double s = 100.0 - static_cast<int>(125.0 * d / static_cast<double>(m) + 0.5);
  return s < 0 ? 0 : static_cast<int>(s);
}

TEST(Fuzzy, ScoresFollowTheDocumentedScale) {
  const FuzzyMatcher matcher;
  struct Case {
    const char* query;
    const char* text;
    int score;
  };
  const Case cases[] = {
      {"smith", "John Smith, 12 Main Street", 100},  // exact substring, any case
      {"SMITH", "john smith", 100},
      {"mit", "John Smith", 100},               // not limited to whole words
      {"smith john", "John Smith", 100},        // word order does not count
      {"smoth", "John Smith", 75},              // one substitution in 5 characters
      {"smiht", "John Smith", 75},              // one swap of neighbours is one edit
      {"smih", "John Smith", 69},               // one deletion in 4
      {"smitth", "John Smith", 79},             // one insertion in 6
      {"quotatoin", "Quotation 2024-001", 86},  // 9 characters, one swap
      {"smith xxxx", "John Smith", 56},         // (5*100 + 4*0) / 9
      {"ЖУРНАЛ", "журнал заказов", 100},        // Unicode case folding
      {"ａｂｃ", "ＡＢＣ", 100},                // fullwidth forms
      {"  ", "anything", 100},                  // a query without words asks for nothing
      {"", "", 100},
      {"abc", "", 0},
      {"abc", "     ", 0},
      {"xyzzy", "John Smith", 0},  // unrelated
      {"a1b2c3d4", "zzzzzzzz", 0},
      {"abcd", "ab      cd", 69},  // a run of blanks counts as one space
  };
  for (const auto& c : cases)
    EXPECT_EQ(matcher.score(c.query, c.text), c.score) << c.query << " / " << c.text;
}

TEST(Fuzzy, TyposRankBetweenExactAndUnrelatedAroundTheListThreshold) {
  const FuzzyMatcher matcher;
  const char* text = "Stainless steel bracket, 40 mm, pack of 10";
  int exact = matcher.score("bracket", text);
  int one = matcher.score("bracjet", text);
  int two = matcher.score("brcakte", text);
  int three = matcher.score("bxcakte", text);
  int unrelated = matcher.score("invoice", text);
  EXPECT_EQ(exact, 100);
  EXPECT_GT(exact, one);
  EXPECT_GE(one, two);
  EXPECT_GT(two, three);
  EXPECT_GT(three, unrelated);
  EXPECT_GE(one, 60);  // a typo still passes the lists' filter
  EXPECT_LT(unrelated, 60);
}

TEST(Fuzzy, OptionsChangeCaseAndWordRules) {
  const FuzzyMatcher case_sensitive(FuzzyOptions{.ignore_case = false, .whole_words = false});
  EXPECT_EQ(case_sensitive.score("smith", "John smith"), 100);
  EXPECT_EQ(case_sensitive.score("SMITH", "John smith"), 0);

  const FuzzyMatcher whole(FuzzyOptions{.ignore_case = true, .whole_words = true});
  EXPECT_EQ(whole.score("smith", "John Smith, Main Street"), 100);  // punctuation ends a word
  EXPECT_EQ(whole.score("mit", "John Smith"), expected_word_score(2, 3));
  EXPECT_EQ(whole.score("smoth", "John Smith"), 75);
  EXPECT_EQ(whole.score("smith", "blacksmiths"), 0);  // inside a longer word: no match

  FuzzyMatcher changed;
  changed.set_options(FuzzyOptions{.ignore_case = true, .whole_words = true});
  EXPECT_EQ(changed.score("mit", "Smith"), whole.score("mit", "Smith"));
}

// The bit-parallel matcher against the plain table algorithm on random strings over a small
// alphabet (many near-matches, repeats and swaps; two letters outside ASCII), for word lengths up
// to and past 64.
TEST(Fuzzy, BitParallelDistanceAgreesWithTheTableAlgorithm) {
  std::mt19937 rng(12345);
  const FuzzyMatcher matcher;
  const char* letters[] = {"a", "b", "c", "é", "ж"};
  const char32_t codes[] = {U'a', U'b', U'c', U'é', U'ж'};
  auto random_text = [&](size_t len, std::string& utf8, std::u32string& chars) {
    for (size_t i = 0; i < len; ++i) {
      size_t k = rng() % 5;
      utf8 += letters[k];
      chars += codes[k];
    }
  };
  for (int round = 0; round < 3000; ++round) {
    size_t m = 1 + rng() % (round % 10 == 0 ? 80 : 12);
    std::string word, text;
    std::u32string word32, text32;
    random_text(m, word, word32);
    random_text(rng() % 60, text, text32);
    int d = osa_substring_distance(word32, text32);
    ASSERT_EQ(matcher.score(word, text), expected_word_score(d, m)) << word << " / " << text;
  }
}

TEST(Fuzzy, ReferenceDistancesCountSwapsAsOneEdit) {
  EXPECT_EQ(osa_distance(U"", U""), 0);
  EXPECT_EQ(osa_distance(U"abc", U""), 3);
  EXPECT_EQ(osa_distance(U"kitten", U"sitting"), 3);
  EXPECT_EQ(osa_distance(U"ab", U"ba"), 1);
  EXPECT_EQ(osa_distance(U"ca", U"abc"), 3);  // optimal string alignment: no edit of a swap
  EXPECT_EQ(osa_substring_distance(U"smiht", U"john smith"), 1);
  EXPECT_EQ(osa_substring_distance(U"abc", U""), 3);
  EXPECT_EQ(osa_substring_distance(U"", U"abc"), 0);
}

TEST(Fuzzy, LongWordsNonAsciiAndInvalidBytesAreScored) {
  const FuzzyMatcher matcher;
  std::string long_word(70, 'x');
  long_word[35] = 'y';
  std::string text = "prefix " + std::string(70, 'x') + " suffix";
  EXPECT_EQ(matcher.score(long_word, text), expected_word_score(1, 70));
  // A query word of 64 characters, the widest the bit-parallel path takes.
  std::string w64(64, 'q');
  EXPECT_EQ(matcher.score(w64, "a " + w64 + " b"), 100);
  w64[0] = 'r';
  EXPECT_EQ(matcher.score(w64, std::string(64, 'q')), expected_word_score(1, 64));

  EXPECT_EQ(matcher.score("Ёлка", "новогодняя ЁЛКИ"), expected_word_score(1, 4));
  EXPECT_EQ(matcher.score("\xFF\xFE",
                          "ab\xFF\xFE"
                          "cd"),
            100);
  EXPECT_EQ(matcher.score("ab", std::string("\xC3\0\xFF", 3)), 0);
  // A text longer than the matcher's stack buffer.
  std::string big(5000, 'z');
  big += " needle";
  EXPECT_EQ(matcher.score("needle", big), 100);
}

TEST(Fuzzy, PreparedQueryScoresLikeTheMatcher) {
  const FuzzyMatcher matcher;
  FuzzyQuery q = matcher.prepare("  steel  brackt ");
  EXPECT_EQ(q.word_count(), 2u);
  for (const char* text : {"Steel bracket", "bracket", "", "stele brakcet 40mm"})
    EXPECT_EQ(q.score(text), matcher.score("steel brackt", text)) << text;
}

}  // namespace
}  // namespace tarnuvo
