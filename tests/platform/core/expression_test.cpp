#include "platform/core/expression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tarnuvo {
namespace {

// "n:<plain number>", "t:<text>" or "error: <message>".
std::string show(const EvalResult& r) {
  if (!r.ok()) return "error: " + r.error;
  return (r.value.is_text() ? "t:" : "n:") + r.value.text();
}

// A record buffer's fields and a list's search text, bound as a list window binds them.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "Smith";
    contact_ = "Ann";
    ASSERT_TRUE(store_decimal(tax_, *Dec::parse("7.5")));
    store_date(date_, day_number(2024, 3, 15));
    ASSERT_TRUE(b_.bind_var("CUS:Name", name_));
    ASSERT_TRUE(b_.bind_var("QUO:Contact", contact_));
    ASSERT_TRUE(b_.bind_var("GLO:PREF:Tax", tax_));
    ASSERT_TRUE(b_.bind_var("QUO:Quote_Number", number_));
    ASSERT_TRUE(b_.bind_var("APRO:IsKit", is_kit_));
    ASSERT_TRUE(b_.bind_var("QUO:Date", date_));
    ASSERT_TRUE(b_.bind_var("FuzzyQuery11", query_));
    ASSERT_TRUE(b_.bind_var("Picture", picture_));
    ASSERT_TRUE(b_.bind_fuzzy_match(matcher_));
  }

  std::string eval(std::string_view text) { return show(evaluate(text, b_)); }

  Str<10> name_;
  CStr<20> contact_;
  DecimalField<7, 2> tax_;
  int32_t number_ = 1234;
  uint8_t is_kit_ = 0;
  DateField date_;
  std::string query_ = "smth";
  std::string picture_ = "@n-10.2";
  FuzzyMatcher matcher_;
  Bindings b_;
};

TEST_F(ExpressionTest, OperatorsFollowTheirPrecedenceAndValueRules) {
  struct Case {
    const char* expr;
    const char* result;
  };
  const Case cases[] = {
      {"1+2*3", "n:7"},
      {"(1+2)*3", "n:9"},
      {"2-3-4", "n:-5"},  // left to right
      {"-2*-3", "n:6"},
      {"+-+2", "n:-2"},
      {"10/4", "n:2.5"},
      {"1/3", "n:0.333333333"},  // at least 9 decimals
      {"1/3.0000000000001", "n:0.3333333333333"},
      {"0.1+0.2 = 0.3", "n:1"},  // exact decimals
      {"7%3", "n:1"},
      {"-7%3", "n:-1"},  // the dividend's sign
      {"7.5%2", "n:1.5"},
      {"'it''s'", "t:it's"},
      {"''''", "t:'"},
      {"'a'&1+2", "t:a3"},  // & is looser than +
      {"'x'&12.50&'/'&-3", "t:x12.5/-3"},
      {"'5'+1", "n:6"},
      {"'abc'+1", "n:1"},  // a text that is no number counts 0
      {"1 = 1.00", "n:1"},
      {"'ab  ' = 'ab'", "n:1"},  // trailing blanks do not count
      {"'  ab' = 'ab'", "n:0"},
      {"'ab' < 'b'", "n:1"},
      {"'a' = 'A'", "n:0"},   // texts compare with their case
      {"'10' < '9'", "n:1"},  // two texts compare as texts
      {"10 < '9'", "n:0"},    // a number and a numeric text as numbers
      {"10 < 'x'", "n:1"},    // a number and another text as texts: "10" < "x"
      {"0 = ''", "n:1"},      // blank counts 0 against a number
      {"1 <> 2", "n:1"},
      {"1 =< 1", "n:1"},
      {"2 => 3", "n:0"},
      {"3 >= 3", "n:1"},
      {"1 < 2 = 1", "n:1"},  // (1 < 2) = 1
      {"NOT 1 = 2", "n:1"},  // NOT is looser than =
      {"not not 5", "n:1"},
      {"1 = 1 AND 2 = 3 OR 1", "n:1"},
      {"1 OR 0 AND 0", "n:1"},  // AND binds tighter than OR
      {"'' OR ' '", "n:0"},     // blank texts are false
      {"'x' and 2", "n:1"},
      {"0 AND 1/0", "n:0"},  // the right side is not evaluated
      {"1 OR NoSuchName", "n:1"},
      {"1 + 1/0", "error: division by zero at position 6"},
      {"5 % 0", "error: division by zero at position 3"},
      {"99999999999999999999 * 99999999999999999999", "error: number too large"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
}

TEST_F(ExpressionTest, BoundNamesReadTheCurrentValuesInAnyCase) {
  const struct {
    const char* expr;
    const char* result;
  } cases[] = {
      {"CUS:Name", "t:Smith     "},  // a Str field reads with its padding
      {"CLIP(CUS:Name) & '!'", "t:Smith!"},
      {"cus:name = 'SMITH'", "n:0"},
      {"CUS:NAME = 'Smith'", "n:1"},
      {"QUO:Contact & '|'", "t:Ann|"},
      {"GLO:PREF:Tax * 2", "n:15"},
      {"GLO:PREF:Tax", "n:7.5"},
      {"QUO:Quote_Number & ''", "t:1234"},
      {"(APRO:isKit = '')", "n:1"},  // a kit flag of 0 counts as not a kit
      {"NoSuch:Name + 1", "error: unknown name NoSuch:Name at position 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
  // Dates are day numbers.
  EXPECT_EQ(eval("QUO:Date - 1"), "n:" + std::to_string(day_number(2024, 3, 15) - 1));

  Expression e = Expression::parse("QUO:Quote_Number + 1");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(show(e.evaluate(b_)), "n:1235");
  number_ = 41;
  EXPECT_EQ(show(e.evaluate(b_)), "n:42");  // parsed once, evaluated over the new value
  is_kit_ = 1;
  EXPECT_EQ(eval("APRO:IsKit = ''"), "n:0");
}

TEST_F(ExpressionTest, BuiltInFunctions) {
  const struct {
    const char* expr;
    const char* result;
  } cases[] = {
      {"CLIP('ab  ')", "t:ab"},
      {"CLIP('  ab')", "t:  ab"},
      {"UPPER('straße ǆ é')", "t:STRAßE Ǆ É"},
      {"lower('ÀB Ж')", "t:àb ж"},
      {"LEN('héllo')", "n:5"},  // characters, not bytes
      {"LEN(CUS:Name)", "n:10"},
      {"LEN(12.50)", "n:4"},
      {"SUB('abcdef', 2, 3)", "t:bcd"},
      {"SUB('abcdef', -2, 2)", "t:ef"},
      {"SUB('abcdef', 5, 10)", "t:ef"},
      {"SUB('abc', 0, 2)", "t:a"},
      {"SUB('abc', -5, 3)", "t:a"},
      {"SUB('abc', 4, 1)", "t:"},
      {"SUB('abc', 1, -1)", "t:"},
      {"SUB('héllo', 2, 1)", "t:é"},
      {"SUB('abc', 2, 99999999999999999999)", "t:bc"},
      {"INSTRING('DEF', 'ABCDEFGHIJ', 1, 1)", "n:4"},
      {"INSTRING('DEF', 'ABCDEFGHIJ', 3, 1)", "n:2"},  // the step number
      {"INSTRING('DEF', 'ABCDEFGHIJ')", "n:4"},
      {"INSTRING('DE', 'ABCDEFGHIJ', 2, 1)", "n:0"},  // only odd positions are tried
      {"INSTRING('EF', 'ABCDEFGHIJ', 2, 1)", "n:3"},
      {"INSTRING('B', 'ABCB', 1, 3)", "n:4"},
      {"INSTRING('B', 'ABCB', -1)", "n:4"},  // backwards from the end
      {"INSTRING('B', 'ABCB', -1, 3)", "n:2"},
      {"INSTRING('é', 'aéb')", "n:2"},
      {"INSTRING('X', 'ABC')", "n:0"},
      {"INSTRING('', 'ABC')", "n:0"},
      {"INSTRING('A', 'ABC', 0)", "n:0"},
      {"INSTRING('C', 'ABC', 99999999999999999999)", "n:0"},
      {"FORMAT(1234, '@P###-###P')", "t:001-234"},
      {"LEFT('  ab', 4)", "t:ab  "},
      {"LEFT('  ab')", "t:ab  "},
      {"RIGHT('ab  ', 4)", "t:  ab"},
      {"LEFT('abc', 2)", "t:ab"},
      {"RIGHT('abc', 2)", "t:bc"},
      {"LEFT('x', 99999999)", "error: LEFT width too large at position 1"},
      {"INT(-7.9)", "n:-7"},
      {"INT(7.9)", "n:7"},
      {"ROUND(2.675, 0.01)", "n:2.68"},
      {"ROUND(-2.5, 1)", "n:-3"},
      {"ROUND(17, 5)", "n:15"},
      {"ROUND(1, 0)", "error: ROUND to a multiple of 0 at position 1"},
      {"ABS(-3.5)", "n:3.5"},
      {"CHOOSE(2, 'a', 'b', 'c')", "t:b"},
      {"CHOOSE(9, 'a', 'b')", "t:b"},  // out of range: the last
      {"CHOOSE(0, 'a', 'b')", "t:b"},
      {"CHOOSE(1 = 1, 'yes', 'no')", "t:yes"},
      {"CHOOSE(1 = 2, 'yes', 'no')", "t:no"},
      {"CHOOSE(1, 'ok', 1/0)", "t:ok"},  // only the chosen value is evaluated
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;

  // A picture given as a literal (parsed once) and one read from a bound name format alike.
  const Value v(*Dec::parse("-1234.5"));
  EXPECT_EQ(eval("FORMAT(-1234.5, '@n-10.2')"), "t:" + format(*Picture::parse("@n-10.2"), v));
  EXPECT_EQ(eval("FORMAT(-1234.5, Picture)"), "t:" + format(*Picture::parse("@n-10.2"), v));
}

TEST_F(ExpressionTest, WrongCallsAreEvaluationErrors) {
  const struct {
    const char* expr;
    const char* result;
  } cases[] = {
      {"SUB('a')", "error: SUB takes 3 arguments, not 1 at position 1"},
      {"1 + clip()", "error: clip takes 1 arguments, not 0 at position 5"},
      {"INSTRING('a','b',1,1,1)", "error: INSTRING takes 2 to 4 arguments, not 5 at position 1"},
      {"CHOOSE(1)", "error: CHOOSE takes 2 or more arguments, not 1 at position 1"},
      {"FuzzyMatch('a')", "error: FuzzyMatch takes 2 arguments, not 1 at position 1"},
      {"NoSuch(1)", "error: unknown function NoSuch at position 1"},
      {"SUB(NoSuch, 1, 1)", "error: unknown name NoSuch at position 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
}

TEST_F(ExpressionTest, FuzzySearchOrderAndFilterOfAList) {
  // The customer list's expressions, over its own search text.
  Expression order =
      Expression::parse("200-FuzzyMatch(FuzzyQuery11,CUS:Name&' '&QUO:Contact&' '&GLO:PREF:Tax)");
  Expression filter = Expression::parse("FuzzyMatch(FuzzyQuery11,CUS:Name)>=60");
  ASSERT_TRUE(order.ok() && filter.ok());
  EXPECT_EQ(show(order.evaluate(b_)), "n:131");  // "smth" in "Smith": one deletion, 69
  EXPECT_EQ(show(filter.evaluate(b_)), "n:1");
  query_ = "jones";
  EXPECT_EQ(show(filter.evaluate(b_)), "n:0");  // a new query text is prepared anew
  query_ = "SMITH";
  EXPECT_EQ(show(order.evaluate(b_)), "n:100");
  matcher_.set_options(FuzzyOptions{.ignore_case = false, .whole_words = false});
  EXPECT_EQ(show(order.evaluate(b_)), "n:200");  // the matcher's options are followed
}

// Two windows of one list bind the same names to their own variables: one parsed expression
// gives each window its own answer, also from several threads at once.
TEST_F(ExpressionTest, EachBindingsObjectHasItsOwnNames) {
  const Expression e = Expression::parse("FuzzyMatch(FuzzyQuery12, UNI:Unit) & '/' & UNI:Unit");
  ASSERT_TRUE(e.ok());
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      FuzzyMatcher matcher;
      std::string query = t % 2 ? "box" : "kg", unit = t % 2 ? "Box" : "Kilogram";
      Bindings b;
      b.bind_var("FuzzyQuery12", query);
      b.bind_var("UNI:Unit", unit);
      b.bind_fuzzy_match(matcher);
      for (int i = 0; i < 200; ++i) results[t] = show(e.evaluate(b));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(results[0],
            "t:" + std::to_string(FuzzyMatcher().score("kg", "Kilogram")) + "/Kilogram");
  EXPECT_EQ(results[1], "t:100/Box");
  EXPECT_EQ(results[2], results[0]);
  EXPECT_EQ(results[3], results[1]);
  Bindings empty;
  EXPECT_EQ(show(e.evaluate(empty)), "error: unknown function FuzzyMatch at position 1");
}

// Compiled once, evaluated over record images: the same values and errors as the plain
// evaluation, whatever the expression holds.
TEST_F(ExpressionTest, CompiledFormsGiveThePlainResults) {
  // A two-field record read through bind_row, besides the names bound above.
  struct Rec {
    char code[8];
    int32_t qty;
  };
  Rec buffer{};
  RowField code, qty;
  code.value = [](const unsigned char* r) {
    return Value(std::string(reinterpret_cast<const Rec*>(r)->code));
  };
  code.append_text = [](const unsigned char* r, std::string& out) {
    out += reinterpret_cast<const Rec*>(r)->code;
  };
  qty.value = [](const unsigned char* r) { return Value(reinterpret_cast<const Rec*>(r)->qty); };
  qty.append_text = [&qty](const unsigned char* r, std::string& out) {
    out += qty.value(r).text();
  };
  ASSERT_TRUE(b_.bind_row("REC:Code", reinterpret_cast<const unsigned char*>(&buffer), code));
  ASSERT_TRUE(b_.bind_row("REC:Qty", reinterpret_cast<const unsigned char*>(&buffer), qty));
  CompiledExpression::Options o;
  o.stable = {"FuzzyQuery11"};
  o.fuzzy = &matcher_;
  const char* texts[] = {
      "200-FuzzyMatch(FuzzyQuery11,REC:Code&' '&CUS:Name&' '&REC:Qty&' '&GLO:PREF:Tax)",
      "FuzzyMatch(FuzzyQuery11,REC:Code&' '&REC:Qty)>=60 AND REC:Qty>2",
      "FuzzyMatch(REC:Code,'bolt washer')",  // a query that changes per record
      "REC:Code&'-'&(REC:Qty*2+1)&'/'&(10/4)&UPPER('ä')",
      "FORMAT(REC:Qty,'@n06')&SUB(REC:Code,2,3)&CHOOSE(REC:Qty>2,'big','small')",
      "REC:Qty/(3-3)",                // an error after folding nothing
      "REC:Qty+(1/0)",                // a constant part that fails: left to each row
      "REC:Code&Nobody",              // unknown name
      "NoSuchFunction(REC:Qty)&'x'",  // unknown function
      "FuzzyMatch(FuzzyQuery11)",     // wrong number of arguments
      "QUO:Quote_Number+REC:Qty",     // a variable read at each evaluation
      "'abc'",
      // Calls a Common may share, or must not: the same query over the same text, over the
      // same parts in another order, another query, a text with a variable in it.
      "FuzzyMatch(FuzzyQuery11,REC:Code&' '&REC:Qty)",
      "FuzzyMatch(FuzzyQuery11,REC:Qty&' '&REC:Code)*2",
      "FuzzyMatch('washer',REC:Code&' '&REC:Qty)",
      "FuzzyMatch(FuzzyQuery11,REC:Code&' '&QUO:Quote_Number)",
      "CUS:Name&'|'&QUO:Contact&'|'&Picture&(CUS:Name&QUO:Contact)",  // texts joined in place
  };
  const std::pair<const char*, int32_t> records[] = {{"bolt", 3}, {"WASHR", 0}, {"", -7}};
  // Each compiled alone, and all compiled with one Common and evaluated in turn over each
  // record under its number.
  CompiledExpression::Common common;
  CompiledExpression::Options shared = o;
  shared.common = &common;
  std::vector<Expression> parsed;
  std::vector<CompiledExpression> alone, together;
  for (const char* text : texts) {
    parsed.push_back(Expression::parse(text));
    ASSERT_TRUE(parsed.back().ok()) << text;
    alone.push_back(CompiledExpression::compile(parsed.back(), b_, o));
    together.push_back(CompiledExpression::compile(parsed.back(), b_, shared));
  }
  std::vector<CompiledExpression::Scratch> scratches(alone.size());
  CompiledExpression::Scratch scratch;
  for (size_t r = 0; r < std::size(records); ++r) {
    Rec image{};
    std::snprintf(image.code, sizeof image.code, "%s", records[r].first);
    image.qty = records[r].second;
    buffer = image;     // the plain form reads the bound buffer,
    Rec other = image;  // the compiled one the image it is given
    const auto* record = reinterpret_cast<const unsigned char*>(&other);
    scratch.record = r + 1;
    for (size_t i = 0; i < alone.size(); ++i) {
      const std::string want = show(parsed[i].evaluate(b_));
      EXPECT_EQ(show(alone[i].evaluate(record, scratches[i])), want)
          << texts[i] << " over " << records[r].first;
      EXPECT_EQ(show(together[i].evaluate(record, scratch)), want)
          << texts[i] << " over " << records[r].first << ", with a Common";
    }
  }
  // Under one record number a shared call is scored once: the caller promises the same record
  // (so another image under that number shows which calls were shared). Calls over another
  // text, and over a text with a variable in it, are scored again.
  auto over = [](const char* code_text, int32_t qty) {
    Rec r{};
    std::snprintf(r.code, sizeof r.code, "%s", code_text);
    r.qty = qty;
    return r;
  };
  const Rec match = over("smth", 5), miss = over("zzzz", 5);
  const auto* match_record = reinterpret_cast<const unsigned char*>(&match);
  const auto* miss_record = reinterpret_cast<const unsigned char*>(&miss);
  scratch.record = 7;
  EXPECT_EQ(show(together[12].evaluate(match_record, scratch)), "n:100");
  EXPECT_EQ(show(together[15].evaluate(match_record, scratch)), "n:100");
  EXPECT_EQ(show(together[1].evaluate(miss_record, scratch)), "n:1");  // shared with [12]
  EXPECT_EQ(show(together[13].evaluate(miss_record, scratch)), "n:0");
  EXPECT_EQ(show(together[14].evaluate(miss_record, scratch)), "n:0");
  EXPECT_EQ(show(together[15].evaluate(miss_record, scratch)), "n:0");
  // Only names of the record, stable names and FuzzyMatch let several threads evaluate at once.
  auto concurrent = [&](const char* text) {
    return CompiledExpression::compile(Expression::parse(text), b_, o).concurrent();
  };
  EXPECT_TRUE(concurrent(texts[1]));
  EXPECT_TRUE(concurrent(texts[3]));
  EXPECT_FALSE(concurrent(texts[0]));  // CUS:Name and GLO:PREF:Tax are read where they are
  EXPECT_FALSE(concurrent(texts[10]));
  b_.bind_function("Twice", 1, 1, [](std::span<const Value> a) {
    return EvalResult{Value(a[0].number() + a[0].number()), {}};
  });
  EXPECT_FALSE(concurrent("Twice(REC:Qty)"));
}

// A stable name is read when compiling: a later change needs a new compile.
TEST_F(ExpressionTest, CompiledFormsKeepStableNamesAsTheyWere) {
  CompiledExpression::Options o;
  o.stable = {"FuzzyQuery11"};
  o.fuzzy = &matcher_;
  const Expression e = Expression::parse("FuzzyMatch(FuzzyQuery11,CUS:Name)");
  query_ = "smith";
  const CompiledExpression c = CompiledExpression::compile(e, b_, o);
  query_ = "zzzz";
  CompiledExpression::Scratch scratch;
  EXPECT_EQ(show(c.evaluate(nullptr, scratch)), "n:100");
  EXPECT_EQ(show(CompiledExpression::compile(e, b_, o).evaluate(nullptr, scratch)),
            show(e.evaluate(b_)));
}

TEST(ExpressionParse, ErrorsGiveThePositionAndAMessage) {
  const struct {
    std::string text;
    size_t position;
    const char* message;
  } cases[] = {
      {"", 1, "expected a value, found end of expression, at position 1"},
      {"1 +", 4, "expected a value, found end of expression, at position 4"},
      {"(1 + 2", 7,
       "expected ')' to match '(' at position 1, found end of expression, at position 7"},
      {"'abc", 1, "text without its closing quote at position 1"},
      {"1 2", 3, "unexpected '2' at position 3"},
      {"FuzzyMatch(a b)", 14,
       "expected ',' or ')' in the arguments of FuzzyMatch, found 'b', at position 14"},
      {"a # b", 3, "unexpected character '#' at position 3"},
      {"x = é", 5, "unexpected character 'é' at position 5"},
      {"AND 1", 1, "expected a value before 'AND' at position 1"},
      {"1 and or 2", 7, "expected a value before 'or' at position 7"},
      {"1.2.3", 4, "unexpected '.3' at position 4"},
      {"f(1,)", 5, "expected a value, found ')', at position 5"},
      {"1 ~= 2", 3, "unexpected character '~' at position 3"},
      {"1234567890123456789012345678901234567890", 1,
       "number 1234567890123456789012345678901234567890 out of range at position 1"},
      {"0.1234567890123456789", 1, "number 0.1234567890123456789 out of range at position 1"},
  };
  for (const auto& c : cases) {
    Expression e = Expression::parse(c.text);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.error().position, c.position) << c.text;
    EXPECT_EQ(e.error().message, c.message) << c.text;
    Bindings b;
    EXPECT_EQ(e.evaluate(b).error, c.message);  // evaluating it repeats the message
  }
}

TEST(ExpressionParse, DeepOrLongExpressionsAreRefusedNotOverflowed) {
  std::string nested = std::string(300, '(') + "1" + std::string(300, ')');
  EXPECT_NE(Expression::parse(nested).error().message.find("nested too deeply"), std::string::npos);
  std::string negations;
  for (int i = 0; i < 300; ++i) negations += "NOT -";
  EXPECT_FALSE(Expression::parse(negations + "1").ok());
  std::string sum = "1";
  for (int i = 0; i < 5000; ++i) sum += "+1";
  EXPECT_NE(Expression::parse(sum).error().message.find("expression too long"), std::string::npos);

  // Below the limits they evaluate.
  Bindings b;
  std::string ok_sum = "1";
  for (int i = 0; i < 500; ++i) ok_sum += "+1";
  EXPECT_EQ(show(evaluate(ok_sum, b)), "n:501");
  std::string ok_nested = std::string(150, '(') + "2" + std::string(150, ')');
  EXPECT_EQ(show(evaluate(ok_nested, b)), "n:2");
}

TEST(ExpressionBindings, SettersStoreOnlyWhatFits) {
  Bindings b;
  Str<5> code;
  code = "";
  CStr<4> cs;
  cs = "";
  DecimalField<5, 2> price;
  price.clear();
  int16_t small = 0;
  bool flag = false;
  Dec amount;
  DateField date;
  date.clear();
  ASSERT_TRUE(b.bind_var("PRO:Code", code));
  ASSERT_TRUE(b.bind_var("C", cs));
  ASSERT_TRUE(b.bind_var("PRO:Price", price));
  ASSERT_TRUE(b.bind_var("Small", small));
  ASSERT_TRUE(b.bind_var("Flag", flag));
  ASSERT_TRUE(b.bind_var("Amount", amount));
  ASSERT_TRUE(b.bind_var("Date", date));
  ASSERT_TRUE(b.bind("ReadOnly", [] { return Value("x"); }));

  EXPECT_EQ(b.set("pro:code", Value("AB")), SetStatus::ok);
  EXPECT_EQ(code.view(), "AB");
  EXPECT_EQ(b.set("PRO:Code", Value("ABCDEF")), SetStatus::refused);
  EXPECT_EQ(code.view(), "AB");                                    // unchanged
  EXPECT_EQ(b.set("PRO:Code", Value("ABCDE   ")), SetStatus::ok);  // trailing blanks may go
  EXPECT_EQ(b.set("C", Value("abcd")), SetStatus::refused);
  EXPECT_EQ(b.set("C", Value("abc")), SetStatus::ok);
  EXPECT_EQ(show(b.get("C")), "t:abc");

  EXPECT_EQ(b.set("PRO:Price", Value(*Dec::parse("2.675"))), SetStatus::ok);
  EXPECT_EQ(show(b.get("PRO:Price")), "n:2.68");                     // rounded half away from zero
  EXPECT_EQ(b.set("PRO:Price", Value("1000")), SetStatus::refused);  // 5 digits, 2 decimals
  EXPECT_EQ(b.set("PRO:Price", Value("abc")), SetStatus::refused);
  EXPECT_EQ(show(b.get("PRO:Price")), "n:2.68");
  EXPECT_EQ(b.set("PRO:Price", Value("")), SetStatus::ok);
  EXPECT_EQ(show(b.get("PRO:Price")), "n:0");

  EXPECT_EQ(b.set("Small", Value(40000)), SetStatus::refused);
  EXPECT_EQ(b.set("Small", Value(*Dec::parse("-7.9"))), SetStatus::ok);
  EXPECT_EQ(small, -7);
  EXPECT_EQ(b.set("Flag", Value(1)), SetStatus::ok);
  EXPECT_TRUE(flag);
  EXPECT_EQ(b.set("Flag", Value(2)), SetStatus::refused);
  EXPECT_EQ(b.set("Amount", Value(" 12.50 ")), SetStatus::ok);
  EXPECT_EQ(amount.to_string(), "12.50");
  EXPECT_EQ(b.set("Date", Value(day_number(2024, 2, 29))), SetStatus::ok);
  EXPECT_EQ(date.day(), 29);
  EXPECT_EQ(date.month(), 2);

  EXPECT_EQ(b.set("ReadOnly", Value("y")), SetStatus::read_only);
  EXPECT_EQ(b.set("Missing", Value("y")), SetStatus::unknown_name);
  EXPECT_EQ(show(b.get("Missing")), "error: unknown name Missing");
}

TEST(ExpressionBindings, NamesMustBeWritableAndBuiltInsStay) {
  Bindings b;
  auto get = [] { return Value(1); };
  EXPECT_FALSE(b.bind("1abc", get));
  EXPECT_FALSE(b.bind("a b", get));
  EXPECT_FALSE(b.bind("", get));
  EXPECT_FALSE(b.bind("AND", get));
  EXPECT_FALSE(b.bind("x", nullptr));
  EXPECT_TRUE(b.bind("_x:y_1", get));
  EXPECT_FALSE(b.bind_function("Clip", 1, 1, [](std::span<const Value>) { return EvalResult{}; }));
  EXPECT_FALSE(b.bind_function("F", 2, 1, [](std::span<const Value>) { return EvalResult{}; }));

  // Rebinding replaces; unbinding removes; lookups ignore case.
  EXPECT_TRUE(b.bind("Rate", [] { return Value(2); }));
  EXPECT_TRUE(b.bind("RATE", [] { return Value(3); }));
  EXPECT_EQ(show(evaluate("rate * 2", b)), "n:6");
  EXPECT_TRUE(b.contains("rAtE"));
  EXPECT_TRUE(b.unbind("Rate"));
  EXPECT_FALSE(b.unbind("Rate"));
  EXPECT_EQ(show(evaluate("rate", b)), "error: unknown name rate at position 1");

  // A bound function's own error names it.
  EXPECT_TRUE(b.bind_function(
      "Fails", 0, 0, [](std::span<const Value>) { return EvalResult::failure("no data"); }));
  EXPECT_EQ(show(evaluate("1 + Fails()", b)), "error: Fails: no data");
}

}  // namespace
}  // namespace tarnuvo
