#include "platform/core/fuzzy.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/core/casefold.h"

namespace tarnuvo {
namespace {

constexpr size_t kBitWord = 64;
constexpr size_t kStackChars = 512;

constexpr bool is_blank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0 ||
         c == 0xA0;
}

bool is_word_char(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
         c >= 0x80;
}

// Calls `emit` with each character of `text`, folded when asked.
template <typename Emit>
void for_each_char(std::string_view text, bool fold, Emit emit) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      emit(static_cast<char32_t>(fold && b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    char32_t cp;
    i += decode_utf8(text, i, cp);
    emit(fold && cp < kInvalidUtf8Byte ? fold_code_point(cp) : cp);
  }
}

// Per ASCII byte: its folded form, or kBlank for a blank.
constexpr char32_t kBlank = 0xFFFFFFFF;
struct AsciiTable {
  char32_t folded[128];
  char32_t plain[128];
};
constexpr AsciiTable make_ascii_table() {
  AsciiTable t{};
  for (char32_t c = 0; c < 128; ++c) {
    bool blank = is_blank(c);
    t.plain[c] = blank ? kBlank : c;
    t.folded[c] = blank ? kBlank : (c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return t;
}
constexpr AsciiTable kAscii = make_ascii_table();

// The text as characters, blanks trimmed and each run of them one space. Uses `stack` when it is
// large enough, `heap` otherwise.
std::u32string_view normalize_text(std::string_view text, bool fold,
                                   std::array<char32_t, kStackChars>& stack, std::u32string& heap) {
  char32_t* out = stack.data();
  if (text.size() > stack.size()) {
    heap.resize(text.size());  // a character takes at least one byte
    out = heap.data();
  }
  const char32_t* ascii = fold ? kAscii.folded : kAscii.plain;
  size_t n = 0, i = 0;
  bool seen = false, after_blank = false;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    if (b < 0x80) {
      c = ascii[b];
      ++i;
    } else {
      i += decode_utf8(text, i, c);
      if (c == 0xA0)
        c = kBlank;
      else if (fold && c < kInvalidUtf8Byte)
        c = fold_code_point(c);
    }
    // Without branches, as blanks and words alternate unpredictably, and with short dependency
    // chains. The stores stay within the buffer: n never passes the characters read so far.
    bool blank = c == kBlank;
    out[n] = ' ';
    n += static_cast<size_t>(after_blank & seen & !blank);
    out[n] = c;
    n += static_cast<size_t>(!blank);
    seen |= !blank;
    after_blank = blank;
  }
  return std::u32string_view(out, n);
}

// Score of one word: 100 - round(125 * d / m), not below 0.
int word_score(int distance, size_t length) {
  int64_t m = static_cast<int64_t>(length);
  int64_t penalty = (250 * static_cast<int64_t>(distance) + m) / (2 * m);
  return penalty >= 100 ? 0 : static_cast<int>(100 - penalty);
}

}  // namespace

int osa_distance(std::u32string_view a, std::u32string_view b) {
  const size_t m = a.size(), n = b.size();
  // Three rows over b: two back (for swaps), one back and the current one.
  std::vector<int> r2(n + 1), r1(n + 1), r0(n + 1);
  for (size_t j = 0; j <= n; ++j) r1[j] = static_cast<int>(j);
  for (size_t i = 1; i <= m; ++i) {
    r0[0] = static_cast<int>(i);
    for (size_t j = 1; j <= n; ++j) {
      int v = std::min({r1[j] + 1, r0[j - 1] + 1, r1[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, r2[j - 2] + 1);
      r0[j] = v;
    }
    std::swap(r2, r1);
    std::swap(r1, r0);
  }
  return r1[n];
}

int osa_substring_distance(std::u32string_view a, std::u32string_view b) {
  const size_t m = a.size(), n = b.size();
  // Columns over a, one per position in b; row 0 is 0 everywhere (a match may start anywhere).
  std::vector<int> c2(m + 1), c1(m + 1), c0(m + 1);
  for (size_t i = 0; i <= m; ++i) c1[i] = static_cast<int>(i);
  int best = static_cast<int>(m);
  for (size_t j = 1; j <= n; ++j) {
    c0[0] = 0;
    for (size_t i = 1; i <= m; ++i) {
      int v = std::min({c1[i] + 1, c0[i - 1] + 1, c1[i - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        v = std::min(v, c2[i - 2] + 1);
      c0[i] = v;
    }
    best = std::min(best, c0[m]);
    std::swap(c2, c1);
    std::swap(c1, c0);
  }
  return best;
}

uint64_t FuzzyQuery::Word::mask(char32_t c) const {
  if (c < 128) return ascii_mask[c];
  for (const auto& [ch, bits] : other_masks)
    if (ch == c) return bits;
  return 0;
}

FuzzyQuery::FuzzyQuery(std::string_view query, FuzzyOptions options)
    : text_(query), options_(options) {
  Word current;
  auto finish = [&] {
    if (current.chars.empty()) return;
    if (current.chars.size() <= kBitWord) {
      for (size_t i = 0; i < current.chars.size(); ++i) {
        char32_t c = current.chars[i];
        uint64_t bit = uint64_t{1} << i;
        if (c < 128) {
          current.ascii_mask[c] |= bit;
          continue;
        }
        auto it = std::find_if(current.other_masks.begin(), current.other_masks.end(),
                               [c](const auto& p) { return p.first == c; });
        if (it == current.other_masks.end())
          current.other_masks.emplace_back(c, bit);
        else
          it->second |= bit;
      }
    }
    total_length_ += current.chars.size();
    words_.push_back(std::move(current));
    current = Word();
  };
  for_each_char(query, options.ignore_case, [&](char32_t c) {
    if (is_blank(c))
      finish();
    else
      current.chars.push_back(c);
  });
  finish();
}

int FuzzyQuery::word_distance(const Word& w, const char32_t* text, size_t n) const {
  const size_t m = w.chars.size();
  const std::u32string_view word(w.chars.data(), m);
  if (options_.whole_words) {
    int best = static_cast<int>(m);
    size_t j = 0;
    while (j < n) {
      if (!is_word_char(text[j])) {
        ++j;
        continue;
      }
      size_t start = j;
      while (j < n && is_word_char(text[j])) ++j;
      // Only a text word within m characters of the word's length can beat the best so far.
      size_t len = j - start;
      size_t gap = len > m ? len - m : m - len;
      if (gap >= static_cast<size_t>(best)) continue;
      best = std::min(best, osa_distance(word, std::u32string_view(text + start, len)));
      if (best == 0) break;
    }
    return best;
  }
  if (m > kBitWord) return osa_substring_distance(word, std::u32string_view(text, n));

  // Bit-parallel approximate substring matching (Myers), with Hyyro's extension for swaps of
  // adjacent characters. Bit i of vp / vn: the distance table's column steps up / down by one
  // from row i to row i+1; d0 marks the rows whose value equals the diagonal's.
  const uint64_t last = uint64_t{1} << (m - 1);
  uint64_t vp = ~uint64_t{0}, vn = 0, d0_prev = 0, pm_prev = 0;
  int score = static_cast<int>(m), best = score;
  for (size_t j = 0; j < n; ++j) {
    uint64_t pm = w.mask(text[j]);
    uint64_t swap = (((~d0_prev) & pm) << 1) & pm_prev;
    uint64_t d0 = (((pm & vp) + vp) ^ vp) | pm | vn | swap;
    uint64_t hp = vn | ~(d0 | vp);
    uint64_t hn = vp & d0;
    score += static_cast<int>((hp & last) != 0) - static_cast<int>((hn & last) != 0);
    hp <<= 1;  // row 0 is 0 everywhere: a match may start at any position
    hn <<= 1;
    vp = hn | ~(d0 | hp);
    vn = hp & d0;
    d0_prev = d0;
    pm_prev = pm;
    best = std::min(best, score);
    if (score == 0) break;
  }
  return best;
}

int FuzzyQuery::score(std::string_view text) const {
  if (words_.empty()) return 100;
  std::array<char32_t, kStackChars> stack;
  std::u32string heap;
  std::u32string_view chars = normalize_text(text, options_.ignore_case, stack, heap);
  uint64_t weighted = 0;
  for (const Word& w : words_) {
    int d = word_distance(w, chars.data(), chars.size());
    weighted += static_cast<uint64_t>(word_score(d, w.chars.size())) * w.chars.size();
  }
  return static_cast<int>((2 * weighted + total_length_) / (2 * total_length_));
}

namespace {
std::atomic<const FuzzyMatcher*> g_global_matcher{nullptr};
}  // namespace

const FuzzyMatcher& global_fuzzy_matcher() {
  static const FuzzyMatcher kDefault;
  const FuzzyMatcher* m = g_global_matcher.load();
  return m ? *m : kDefault;
}

void set_global_fuzzy_matcher(const FuzzyMatcher* matcher) { g_global_matcher.store(matcher); }

}  // namespace tarnuvo
