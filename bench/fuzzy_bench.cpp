// Fuzzy matcher speed: an 8-character query against 80-character row texts, as a list's fuzzy
// order scores every row. Reports scores per second ("items_per_second").
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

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

void BM_PreparedQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(state.range(0) != 0);
  const tarnuvo::FuzzyQuery query = matcher.prepare("brakcet1");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(query.score(texts[i]));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparedQuery)->Arg(0)->Arg(1)->ArgName("non_ascii");

// The query text passed with every call, as a FuzzyMatch(query, text) call does.
void BM_QueryEachCall(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(matcher.score("brakcet1", texts[i]));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryEachCall);

void BM_TwoWordQuery(benchmark::State& state) {
  const tarnuvo::FuzzyMatcher matcher;
  const auto texts = make_texts(false);
  const tarnuvo::FuzzyQuery query = matcher.prepare("smith bracket");
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(query.score(texts[i]));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoWordQuery);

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
  size_t i = 0;
  for (auto _ : state) {
    name = std::string_view(texts[i]).substr(0, 40);
    address = std::string_view(texts[i]).substr(40);
    benchmark::DoNotOptimize(order.evaluate(b));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FuzzyOrderExpression);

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
  size_t i = 0;
  for (auto _ : state) {
    name = std::string_view(texts[i]).substr(0, 40);
    address = std::string_view(texts[i]).substr(40);
    benchmark::DoNotOptimize(order.evaluate(nullptr, scratch));
    i = (i + 1) % texts.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FuzzyOrderCompiled);

}  // namespace
