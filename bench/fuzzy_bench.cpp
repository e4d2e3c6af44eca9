// Fuzzy matcher speed: an 8-character query against 80-character row texts, as a list's fuzzy
// order scores every row. Each benchmark scores the 1,000 texts ten times per round and compares
// with a reference doing the same in the same run (order alternated, medians; ours, the
// reference, the ratio and the aim printed):
// - the matcher itself against the textbook way of computing the same score: per query word, the
//   full table of edit distances (optimal string alignment) to every substring of the folded
//   text, in buffers reused from call to call (no allocation per call); the matcher's
//   bit-parallel steps should cost at most half of that. Before timing, every text's score is
//   checked against the textbook's, for the whole query and for each of its words alone;
// - a list's fuzzy order (the expression per row) against the matcher called directly on the
//   same text: what the expression adds (aim: at most 2x interpreted, 1.25x compiled).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_items.h"
#include "platform/core/casefold.h"
#include "platform/core/expression.h"
#include "platform/core/fields.h"
#include "platform/core/fuzzy.h"

namespace {

// 1000 texts of 80 characters made of words, like a product's search text.
std::vector<std::string> make_texts(bool non_ascii) {
  const char* words[] = {"steel",     "bracket",  "Pack", "of",    "10",   "mm",
                         "Quotation", "2024-001", "John", "Smith", "Main", "Street",
                         "invoice",   "195.73",   "blue", "kit"};
  const char* cyrillic[] = {"сталь", "Кронштейн", "упаковка", "Иванов", "улица", "счёт"};
  std::mt19937 rng(7);
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) {
    std::string t;
    while (t.size() < 80) {
      if (!t.empty()) t += ' ';
      t += non_ascii && rng() % 3 == 0 ? cyrillic[rng() % 6] : words[rng() % 16];
    }
    t.resize(80);
    texts.push_back(t);
  }
  return texts;
}

constexpr int kRounds = 15;  // timed rounds per side
constexpr int kPasses = 10;  // passes over the 1,000 texts per round

bool blank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0 ||
         c == 0xA0;
}

// The reference: the score computed the textbook way, a table of (m + 1) x (n + 1) distances per
// query word (a free start anywhere in the text, adjacent swaps counted as one edit), its rows
// and the folded characters kept from call to call, so that no call allocates once the buffers
// have grown to the longest text.
class Textbook {
 public:
  void prepare(std::string_view query) {
    fold(query, chars_);
    words_.clear();
    size_t start = 0;
    for (size_t i = 0; i <= chars_.size(); ++i) {
      if (i == chars_.size() || chars_[i] == ' ') {
        if (i > start) words_.emplace_back(start, i - start);
        start = i + 1;
      }
    }
  }
  // The score of `text` against the prepared query.
  int score(std::string_view text) {
    fold(text, text_);
    double weighted = 0, total = 0;
    for (const auto& [at, m] : words_) {
      const int s = word_score(at, m);
      weighted += static_cast<double>(s) * static_cast<double>(m);
      total += static_cast<double>(m);
    }
    return total == 0 ? 100 : static_cast<int>(std::floor(weighted / total + 0.5));
  }
  // The score of `text` against each query word alone.
  void word_scores(std::string_view text, std::vector<int>& out) {
    fold(text, text_);
    out.clear();
    for (const auto& [at, m] : words_) out.push_back(word_score(at, m));
  }

 private:
  // The folded characters of `text` as the score reads them: blanks trimmed, runs of them one
  // space.
  static void fold(std::string_view text, std::vector<char32_t>& out) {
    out.clear();
    for (size_t pos = 0; pos < text.size();) {
      char32_t c = 0;
      pos += tarnuvo::decode_utf8(text, pos, c);
      if (blank(c)) {
        if (!out.empty() && out.back() != ' ') out.push_back(' ');
      } else {
        out.push_back(tarnuvo::fold_code_point(c));
      }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
  }
  int word_score(size_t at, size_t m) {
    const char32_t* w = chars_.data() + at;
    const char32_t* t = text_.data();
    const size_t n = text_.size();
    if (prev_.size() < n + 1) {
      prev2_.resize(n + 1);
      prev_.resize(n + 1);
      cur_.resize(n + 1);
    }
    int* p2 = prev2_.data();
    int* p1 = prev_.data();
    int* c = cur_.data();
    std::fill(p1, p1 + n + 1, 0);  // row 0: the empty prefix matches anywhere
    for (size_t i = 1; i <= m; ++i) {
      c[0] = static_cast<int>(i);
      for (size_t j = 1; j <= n; ++j) {
        const int cost = w[i - 1] == t[j - 1] ? 0 : 1;
        int d = std::min({p1[j] + 1, c[j - 1] + 1, p1[j - 1] + cost});
        if (i > 1 && j > 1 && w[i - 1] == t[j - 2] && w[i - 2] == t[j - 1])
          d = std::min(d, p2[j - 2] + 1);
        c[j] = d;
      }
      int* oldest = p2;
      p2 = p1;
      p1 = c;
      c = oldest;
    }
    const int d = *std::min_element(p1, p1 + n + 1);
    return std::max(0,
                    100 - static_cast<int>(std::floor(125.0 * d / static_cast<double>(m) + 0.5)));
  }

  std::vector<char32_t> chars_, text_;
  std::vector<std::pair<size_t, size_t>> words_;  // where each query word starts, its length
  std::vector<int> prev2_, prev_, cur_;
};

// Scores every text kPasses times with `score`; answers the sum (kept, so no pass is dropped).
template <typename Score>
int64_t score_all(const std::vector<std::string>& texts, Score score) {
  int64_t sum = 0;
  for (int p = 0; p < kPasses; ++p)
    for (const std::string& t : texts) sum += score(t);
  return sum;
}

// Whether the matcher gives the textbook's score for every text, both for the whole query and
// for each of its words alone; the first difference in `why`.
bool same_scores(const std::vector<std::string>& texts, const std::string& query,
                 std::string& why) {
  const tarnuvo::FuzzyMatcher matcher;
  const tarnuvo::FuzzyQuery whole = matcher.prepare(query);
  Textbook textbook;
  textbook.prepare(query);
  std::vector<std::string> words;
  for (size_t at = 0; at < query.size();) {
    const size_t end = std::min(query.find(' ', at), query.size());
    if (end > at) words.push_back(query.substr(at, end - at));
    at = end + 1;
  }
  std::vector<tarnuvo::FuzzyQuery> word_queries;
  for (const std::string& w : words) word_queries.push_back(matcher.prepare(w));
  std::vector<int> word_scores;
  for (const std::string& t : texts) {
    const int ours = whole.score(t), reference = textbook.score(t);
    if (ours != reference) {
      why = "\"" + query + "\" against \"" + t + "\": " + std::to_string(ours) + ", textbook " +
            std::to_string(reference);
      return false;
    }
    textbook.word_scores(t, word_scores);
    for (size_t w = 0; w < words.size(); ++w) {
      const int word_ours = word_queries[w].score(t);
      if (word_scores.size() != words.size() || word_ours != word_scores[w]) {
        why = "word \"" + words[w] + "\" against \"" + t + "\": " + std::to_string(word_ours);
        return false;
      }
    }
  }
  return true;
}

// `ours` against the textbook scoring the same texts; `each_call`: the reference prepares the
// query for every text too, as ours does then.
void compare_with_textbook(benchmark::State& state, const std::vector<std::string>& texts,
                           const char* query_text, bool each_call,
                           const std::function<int(const std::string&)>& ours) {
  std::string why;
  if (!same_scores(texts, query_text, why)) {
    state.SkipWithError(("the matcher and the textbook differ: " + why).c_str());
    return;
  }
  Textbook textbook;
  textbook.prepare(query_text);
  int64_t sink = 0;
  tarnuvo::bench::compare_medians(
      state, kRounds, 0.5, [&] { sink += score_all(texts, ours); },
      [&] {
        sink += score_all(texts, [&](const std::string& t) {
          if (each_call) textbook.prepare(query_text);
          return textbook.score(t);
        });
      });
  benchmark::DoNotOptimize(sink);
}

void BM_PreparedQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(state.range(0) != 0);
  const tarnuvo::FuzzyQuery query = matcher.prepare("brakcet1");
  compare_with_textbook(state, texts, "brakcet1", false,
                        [&](const std::string& t) { return query.score(t); });
}
BENCHMARK(BM_PreparedQuery)->Arg(0)->Arg(1)->ArgName("non_ascii")->Iterations(1);

// The query text passed with every call, as a FuzzyMatch(query, text) call does.
void BM_QueryEachCall(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  compare_with_textbook(state, texts, "brakcet1", true,
                        [&](const std::string& t) { return matcher.score("brakcet1", t); });
}
BENCHMARK(BM_QueryEachCall)->Iterations(1);

void BM_TwoWordQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  const tarnuvo::FuzzyQuery query = matcher.prepare("smith bracket");
  compare_with_textbook(state, texts, "smith bracket", false,
                        [&](const std::string& t) { return query.score(t); });
}
BENCHMARK(BM_TwoWordQuery)->Iterations(1);

// A list's fuzzy order, ours per row (`order` over the bound fields), against the prepared query
// scoring the same joined text directly.
void compare_with_direct(benchmark::State& state, double aim, tarnuvo::Str<40>& name,
                         tarnuvo::Str<40>& address, const std::function<int64_t()>& order) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  const tarnuvo::FuzzyQuery query = matcher.prepare("brakcet1");
  std::string joined;
  int64_t sink = 0;
  auto ours = [&] {
    for (int p = 0; p < kPasses; ++p) {
      for (const std::string& t : texts) {
        name = std::string_view(t).substr(0, 40);
        address = std::string_view(t).substr(40);
        sink += order();
      }
    }
  };
  auto reference = [&] {
    for (int p = 0; p < kPasses; ++p) {
      for (const std::string& t : texts) {
        name = std::string_view(t).substr(0, 40);
        address = std::string_view(t).substr(40);
        joined.assign(name.view());
        joined += ' ';
        joined += address.view();
        sink += 200 - query.score(joined);
      }
    }
  };
  tarnuvo::bench::compare_medians(state, kRounds, aim, ours, reference);
  benchmark::DoNotOptimize(sink);
}

// A list's fuzzy order as it runs per row: the order expression over two bound record fields,
// the search text bound under its name, FuzzyMatch bound over the matcher.
void BM_FuzzyOrderExpression(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  tarnuvo::Str<40> name, address;
  std::string query = "brakcet1";
  tarnuvo::Bindings b;
  b.bind_var("CUS:Name", name);
  b.bind_var("CUS:Address", address);
  b.bind_var("FuzzyQuery11", query);
  b.bind_fuzzy_match(matcher);
  const auto order =
      tarnuvo::Expression::parse("200-FuzzyMatch(FuzzyQuery11,CUS:Name&' '&CUS:Address)");
  compare_with_direct(state, 2.0, name, address,
                      [&] { return static_cast<int64_t>(order.evaluate(b).value.integer()); });
}
BENCHMARK(BM_FuzzyOrderExpression)->Iterations(1);

// The same order compiled once, as a list's reset does: the query read once and prepared once,
// the search text built into a reused buffer.
void BM_FuzzyOrderCompiled(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  tarnuvo::Str<40> name, address;
  std::string query = "brakcet1";
  tarnuvo::Bindings b;
  b.bind_var("CUS:Name", name);
  b.bind_var("CUS:Address", address);
  b.bind_var("FuzzyQuery11", query);
  b.bind_fuzzy_match(matcher);
  tarnuvo::CompiledExpression::Options o;
  o.stable = {"FuzzyQuery11"};
  o.fuzzy = &matcher;
  const auto order = tarnuvo::CompiledExpression::compile(
      tarnuvo::Expression::parse("200-FuzzyMatch(FuzzyQuery11,CUS:Name&' '&CUS:Address)"), b, o);
  tarnuvo::CompiledExpression::Scratch scratch;
  compare_with_direct(state, 1.25, name, address, [&] {
    return static_cast<int64_t>(order.evaluate(nullptr, scratch).value.integer());
  });
}
BENCHMARK(BM_FuzzyOrderCompiled)->Iterations(1);

}  // namespace
