// Fuzzy matcher speed: an 8-character query against 80-character row texts, as a list's fuzzy
// order scores every row. Each benchmark scores the 1,000 texts ten times per round and compares
// with a reference doing the same in the same run (order alternated, medians; ours, the
// reference, the ratio and the aim printed):
// - the matcher itself against the textbook way of computing the same score: per query word, the
//   full table of edit distances (optimal string alignment) to every substring of the folded
//   text; the matcher's bit-parallel steps should cost at most half of that;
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

// The folded characters of `text` as the score reads them: blanks trimmed, runs of them one space.
std::vector<char32_t> folded(std::string_view text) {
  std::vector<char32_t> out;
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
  return out;
}

// The reference: the score computed the textbook way, a table of (m + 1) x (n + 1) distances per
// query word (a free start anywhere in the text, adjacent swaps counted as one edit).
int textbook_score(std::string_view query, std::string_view text) {
  const std::vector<char32_t> t = folded(text), q = folded(query);
  std::vector<std::vector<char32_t>> words(1);
  for (char32_t c : q) {
    if (c == ' ')
      words.emplace_back();
    else
      words.back().push_back(c);
  }
  double weighted = 0, total = 0;
  const size_t n = t.size();
  std::vector<int> prev2(n + 1), prev(n + 1), cur(n + 1);
  for (const auto& w : words) {
    const size_t m = w.size();
    if (m == 0) continue;
    std::fill(prev.begin(), prev.end(), 0);  // row 0: the empty prefix matches anywhere
    for (size_t i = 1; i <= m; ++i) {
      cur[0] = static_cast<int>(i);
      for (size_t j = 1; j <= n; ++j) {
        const int cost = w[i - 1] == t[j - 1] ? 0 : 1;
        int d = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
        if (i > 1 && j > 1 && w[i - 1] == t[j - 2] && w[i - 2] == t[j - 1])
          d = std::min(d, prev2[j - 2] + 1);
        cur[j] = d;
      }
      std::swap(prev2, prev);
      std::swap(prev, cur);
    }
    const int d = *std::min_element(prev.begin(), prev.end());
    const int s = std::max(0, 100 - static_cast<int>(std::floor(125.0 * d / m + 0.5)));
    weighted += static_cast<double>(s) * m;
    total += m;
  }
  return total == 0 ? 100 : static_cast<int>(std::floor(weighted / total + 0.5));
}

// Scores every text kPasses times with `score`; answers the sum (kept, so no pass is dropped).
template <typename Score>
int64_t score_all(const std::vector<std::string>& texts, Score score) {
  int64_t sum = 0;
  for (int p = 0; p < kPasses; ++p)
    for (const std::string& t : texts) sum += score(t);
  return sum;
}

void compare_with_textbook(benchmark::State& state, const std::vector<std::string>& texts,
                           const char* query_text,
                           const std::function<int(const std::string&)>& ours) {
  if (score_all(texts, ours) != score_all(texts, [&](const std::string& t) {
        return textbook_score(query_text, t);
      })) {
    state.SkipWithError("the matcher and the textbook score differ");
    return;
  }
  int64_t sink = 0;
  tarnuvo::bench::compare_medians(
      state, kRounds, 0.5, [&] { sink += score_all(texts, ours); },
      [&] { sink += score_all(texts, [&](const std::string& t) {
              return textbook_score(query_text, t);
            }); });
  benchmark::DoNotOptimize(sink);
}

void BM_PreparedQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(state.range(0) != 0);
  const tarnuvo::FuzzyQuery query = matcher.prepare("brakcet1");
  compare_with_textbook(state, texts, "brakcet1",
                        [&](const std::string& t) { return query.score(t); });
}
BENCHMARK(BM_PreparedQuery)->Arg(0)->Arg(1)->ArgName("non_ascii")->Iterations(1);

// The query text passed with every call, as a FuzzyMatch(query, text) call does.
void BM_QueryEachCall(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  compare_with_textbook(state, texts, "brakcet1",
                        [&](const std::string& t) { return matcher.score("brakcet1", t); });
}
BENCHMARK(BM_QueryEachCall)->Iterations(1);

void BM_TwoWordQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  const tarnuvo::FuzzyQuery query = matcher.prepare("smith bracket");
  compare_with_textbook(state, texts, "smith bracket",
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
