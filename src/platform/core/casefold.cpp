#include "platform/core/casefold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace tarnuvo {
namespace {

// A run of `count` code points from `first`, every `stride`-th one (1 or 2), each mapping to
// itself + `delta`. The tables below are generated from the Unicode Character Database's simple
// case folding, simple upper case and simple lower case mappings; a code point outside every
// run maps to itself. Ranges are sorted by `first` and never overlap.
struct CaseRange {
  uint32_t first;
  uint16_t count;
  uint8_t stride;
  int32_t delta;
};

// clang-format off
// Generated from the Unicode Character Database 14.0.0 by the script at the end of this file.
// Simple_Case_Folding: 1454 code points in 202 ranges.
constexpr CaseRange kFoldRanges[] = {
    {0x41, 26, 1, 32}, {0xB5, 1, 1, 775}, {0xC0, 23, 1, 32}, {0xD8, 7, 1, 32}, {0x100, 24, 2, 1},
    {0x132, 3, 2, 1}, {0x139, 8, 2, 1}, {0x14A, 23, 2, 1}, {0x178, 1, 1, -121}, {0x179, 3, 2, 1},
    {0x17F, 1, 1, -268}, {0x181, 1, 1, 210}, {0x182, 2, 2, 1}, {0x186, 1, 1, 206},
    {0x187, 1, 1, 1}, {0x189, 2, 1, 205}, {0x18B, 1, 1, 1}, {0x18E, 1, 1, 79}, {0x18F, 1, 1, 202},
    {0x190, 1, 1, 203}, {0x191, 1, 1, 1}, {0x193, 1, 1, 205}, {0x194, 1, 1, 207},
    {0x196, 1, 1, 211}, {0x197, 1, 1, 209}, {0x198, 1, 1, 1}, {0x19C, 1, 1, 211},
    {0x19D, 1, 1, 213}, {0x19F, 1, 1, 214}, {0x1A0, 3, 2, 1}, {0x1A6, 1, 1, 218},
    {0x1A7, 1, 1, 1}, {0x1A9, 1, 1, 218}, {0x1AC, 1, 1, 1}, {0x1AE, 1, 1, 218}, {0x1AF, 1, 1, 1},
    {0x1B1, 2, 1, 217}, {0x1B3, 2, 2, 1}, {0x1B7, 1, 1, 219}, {0x1B8, 1, 1, 1}, {0x1BC, 1, 1, 1},
    {0x1C4, 1, 1, 2}, {0x1C5, 1, 1, 1}, {0x1C7, 1, 1, 2}, {0x1C8, 1, 1, 1}, {0x1CA, 1, 1, 2},
    {0x1CB, 9, 2, 1}, {0x1DE, 9, 2, 1}, {0x1F1, 1, 1, 2}, {0x1F2, 2, 2, 1}, {0x1F6, 1, 1, -97},
    {0x1F7, 1, 1, -56}, {0x1F8, 20, 2, 1}, {0x220, 1, 1, -130}, {0x222, 9, 2, 1},
    {0x23A, 1, 1, 10795}, {0x23B, 1, 1, 1}, {0x23D, 1, 1, -163}, {0x23E, 1, 1, 10792},
    {0x241, 1, 1, 1}, {0x243, 1, 1, -195}, {0x244, 1, 1, 69}, {0x245, 1, 1, 71}, {0x246, 5, 2, 1},
    {0x345, 1, 1, 116}, {0x370, 2, 2, 1}, {0x376, 1, 1, 1}, {0x37F, 1, 1, 116}, {0x386, 1, 1, 38},
    {0x388, 3, 1, 37}, {0x38C, 1, 1, 64}, {0x38E, 2, 1, 63}, {0x391, 17, 1, 32},
    {0x3A3, 9, 1, 32}, {0x3C2, 1, 1, 1}, {0x3CF, 1, 1, 8}, {0x3D0, 1, 1, -30}, {0x3D1, 1, 1, -25},
    {0x3D5, 1, 1, -15}, {0x3D6, 1, 1, -22}, {0x3D8, 12, 2, 1}, {0x3F0, 1, 1, -54},
    {0x3F1, 1, 1, -48}, {0x3F4, 1, 1, -60}, {0x3F5, 1, 1, -64}, {0x3F7, 1, 1, 1},
    {0x3F9, 1, 1, -7}, {0x3FA, 1, 1, 1}, {0x3FD, 3, 1, -130}, {0x400, 16, 1, 80},
    {0x410, 32, 1, 32}, {0x460, 17, 2, 1}, {0x48A, 27, 2, 1}, {0x4C0, 1, 1, 15}, {0x4C1, 7, 2, 1},
    {0x4D0, 48, 2, 1}, {0x531, 38, 1, 48}, {0x10A0, 38, 1, 7264}, {0x10C7, 1, 1, 7264},
    {0x10CD, 1, 1, 7264}, {0x13F8, 6, 1, -8}, {0x1C80, 1, 1, -6222}, {0x1C81, 1, 1, -6221},
    {0x1C82, 1, 1, -6212}, {0x1C83, 2, 1, -6210}, {0x1C85, 1, 1, -6211}, {0x1C86, 1, 1, -6204},
    {0x1C87, 1, 1, -6180}, {0x1C88, 1, 1, 35267}, {0x1C90, 43, 1, -3008}, {0x1CBD, 3, 1, -3008},
    {0x1E00, 75, 2, 1}, {0x1E9B, 1, 1, -58}, {0x1E9E, 1, 1, -7615}, {0x1EA0, 48, 2, 1},
    {0x1F08, 8, 1, -8}, {0x1F18, 6, 1, -8}, {0x1F28, 8, 1, -8}, {0x1F38, 8, 1, -8},
    {0x1F48, 6, 1, -8}, {0x1F59, 4, 2, -8}, {0x1F68, 8, 1, -8}, {0x1F88, 8, 1, -8},
    {0x1F98, 8, 1, -8}, {0x1FA8, 8, 1, -8}, {0x1FB8, 2, 1, -8}, {0x1FBA, 2, 1, -74},
    {0x1FBC, 1, 1, -9}, {0x1FBE, 1, 1, -7173}, {0x1FC8, 4, 1, -86}, {0x1FCC, 1, 1, -9},
    {0x1FD8, 2, 1, -8}, {0x1FDA, 2, 1, -100}, {0x1FE8, 2, 1, -8}, {0x1FEA, 2, 1, -112},
    {0x1FEC, 1, 1, -7}, {0x1FF8, 2, 1, -128}, {0x1FFA, 2, 1, -126}, {0x1FFC, 1, 1, -9},
    {0x2126, 1, 1, -7517}, {0x212A, 1, 1, -8383}, {0x212B, 1, 1, -8262}, {0x2132, 1, 1, 28},
    {0x2160, 16, 1, 16}, {0x2183, 1, 1, 1}, {0x24B6, 26, 1, 26}, {0x2C00, 48, 1, 48},
    {0x2C60, 1, 1, 1}, {0x2C62, 1, 1, -10743}, {0x2C63, 1, 1, -3814}, {0x2C64, 1, 1, -10727},
    {0x2C67, 3, 2, 1}, {0x2C6D, 1, 1, -10780}, {0x2C6E, 1, 1, -10749}, {0x2C6F, 1, 1, -10783},
    {0x2C70, 1, 1, -10782}, {0x2C72, 1, 1, 1}, {0x2C75, 1, 1, 1}, {0x2C7E, 2, 1, -10815},
    {0x2C80, 50, 2, 1}, {0x2CEB, 2, 2, 1}, {0x2CF2, 1, 1, 1}, {0xA640, 23, 2, 1},
    {0xA680, 14, 2, 1}, {0xA722, 7, 2, 1}, {0xA732, 31, 2, 1}, {0xA779, 2, 2, 1},
    {0xA77D, 1, 1, -35332}, {0xA77E, 5, 2, 1}, {0xA78B, 1, 1, 1}, {0xA78D, 1, 1, -42280},
    {0xA790, 2, 2, 1}, {0xA796, 10, 2, 1}, {0xA7AA, 1, 1, -42308}, {0xA7AB, 1, 1, -42319},
    {0xA7AC, 1, 1, -42315}, {0xA7AD, 1, 1, -42305}, {0xA7AE, 1, 1, -42308},
    {0xA7B0, 1, 1, -42258}, {0xA7B1, 1, 1, -42282}, {0xA7B2, 1, 1, -42261}, {0xA7B3, 1, 1, 928},
    {0xA7B4, 8, 2, 1}, {0xA7C4, 1, 1, -48}, {0xA7C5, 1, 1, -42307}, {0xA7C6, 1, 1, -35384},
    {0xA7C7, 2, 2, 1}, {0xA7D0, 1, 1, 1}, {0xA7D6, 2, 2, 1}, {0xA7F5, 1, 1, 1},
    {0xAB70, 80, 1, -38864}, {0xFF21, 26, 1, 32}, {0x10400, 40, 1, 40}, {0x104B0, 36, 1, 40},
    {0x10570, 11, 1, 39}, {0x1057C, 15, 1, 39}, {0x1058C, 7, 1, 39}, {0x10594, 2, 1, 39},
    {0x10C80, 51, 1, 64}, {0x118A0, 32, 1, 32}, {0x16E40, 32, 1, 32}, {0x1E900, 34, 1, 34},
};
// Simple_Uppercase_Mapping: 1450 code points in 200 ranges.
constexpr CaseRange kUpperRanges[] = {
    {0x61, 26, 1, -32}, {0xB5, 1, 1, 743}, {0xE0, 23, 1, -32}, {0xF8, 7, 1, -32},
    {0xFF, 1, 1, 121}, {0x101, 24, 2, -1}, {0x131, 1, 1, -232}, {0x133, 3, 2, -1},
    {0x13A, 8, 2, -1}, {0x14B, 23, 2, -1}, {0x17A, 3, 2, -1}, {0x17F, 1, 1, -300},
    {0x180, 1, 1, 195}, {0x183, 2, 2, -1}, {0x188, 1, 1, -1}, {0x18C, 1, 1, -1},
    {0x192, 1, 1, -1}, {0x195, 1, 1, 97}, {0x199, 1, 1, -1}, {0x19A, 1, 1, 163},
    {0x19E, 1, 1, 130}, {0x1A1, 3, 2, -1}, {0x1A8, 1, 1, -1}, {0x1AD, 1, 1, -1},
    {0x1B0, 1, 1, -1}, {0x1B4, 2, 2, -1}, {0x1B9, 1, 1, -1}, {0x1BD, 1, 1, -1}, {0x1BF, 1, 1, 56},
    {0x1C5, 1, 1, -1}, {0x1C6, 1, 1, -2}, {0x1C8, 1, 1, -1}, {0x1C9, 1, 1, -2}, {0x1CB, 1, 1, -1},
    {0x1CC, 1, 1, -2}, {0x1CE, 8, 2, -1}, {0x1DD, 1, 1, -79}, {0x1DF, 9, 2, -1},
    {0x1F2, 1, 1, -1}, {0x1F3, 1, 1, -2}, {0x1F5, 1, 1, -1}, {0x1F9, 20, 2, -1},
    {0x223, 9, 2, -1}, {0x23C, 1, 1, -1}, {0x23F, 2, 1, 10815}, {0x242, 1, 1, -1},
    {0x247, 5, 2, -1}, {0x250, 1, 1, 10783}, {0x251, 1, 1, 10780}, {0x252, 1, 1, 10782},
    {0x253, 1, 1, -210}, {0x254, 1, 1, -206}, {0x256, 2, 1, -205}, {0x259, 1, 1, -202},
    {0x25B, 1, 1, -203}, {0x25C, 1, 1, 42319}, {0x260, 1, 1, -205}, {0x261, 1, 1, 42315},
    {0x263, 1, 1, -207}, {0x265, 1, 1, 42280}, {0x266, 1, 1, 42308}, {0x268, 1, 1, -209},
    {0x269, 1, 1, -211}, {0x26A, 1, 1, 42308}, {0x26B, 1, 1, 10743}, {0x26C, 1, 1, 42305},
    {0x26F, 1, 1, -211}, {0x271, 1, 1, 10749}, {0x272, 1, 1, -213}, {0x275, 1, 1, -214},
    {0x27D, 1, 1, 10727}, {0x280, 1, 1, -218}, {0x282, 1, 1, 42307}, {0x283, 1, 1, -218},
    {0x287, 1, 1, 42282}, {0x288, 1, 1, -218}, {0x289, 1, 1, -69}, {0x28A, 2, 1, -217},
    {0x28C, 1, 1, -71}, {0x292, 1, 1, -219}, {0x29D, 1, 1, 42261}, {0x29E, 1, 1, 42258},
    {0x345, 1, 1, 84}, {0x371, 2, 2, -1}, {0x377, 1, 1, -1}, {0x37B, 3, 1, 130},
    {0x3AC, 1, 1, -38}, {0x3AD, 3, 1, -37}, {0x3B1, 17, 1, -32}, {0x3C2, 1, 1, -31},
    {0x3C3, 9, 1, -32}, {0x3CC, 1, 1, -64}, {0x3CD, 2, 1, -63}, {0x3D0, 1, 1, -62},
    {0x3D1, 1, 1, -57}, {0x3D5, 1, 1, -47}, {0x3D6, 1, 1, -54}, {0x3D7, 1, 1, -8},
    {0x3D9, 12, 2, -1}, {0x3F0, 1, 1, -86}, {0x3F1, 1, 1, -80}, {0x3F2, 1, 1, 7},
    {0x3F3, 1, 1, -116}, {0x3F5, 1, 1, -96}, {0x3F8, 1, 1, -1}, {0x3FB, 1, 1, -1},
    {0x430, 32, 1, -32}, {0x450, 16, 1, -80}, {0x461, 17, 2, -1}, {0x48B, 27, 2, -1},
    {0x4C2, 7, 2, -1}, {0x4CF, 1, 1, -15}, {0x4D1, 48, 2, -1}, {0x561, 38, 1, -48},
    {0x10D0, 43, 1, 3008}, {0x10FD, 3, 1, 3008}, {0x13F8, 6, 1, -8}, {0x1C80, 1, 1, -6254},
    {0x1C81, 1, 1, -6253}, {0x1C82, 1, 1, -6244}, {0x1C83, 2, 1, -6242}, {0x1C85, 1, 1, -6243},
    {0x1C86, 1, 1, -6236}, {0x1C87, 1, 1, -6181}, {0x1C88, 1, 1, 35266}, {0x1D79, 1, 1, 35332},
    {0x1D7D, 1, 1, 3814}, {0x1D8E, 1, 1, 35384}, {0x1E01, 75, 2, -1}, {0x1E9B, 1, 1, -59},
    {0x1EA1, 48, 2, -1}, {0x1F00, 8, 1, 8}, {0x1F10, 6, 1, 8}, {0x1F20, 8, 1, 8},
    {0x1F30, 8, 1, 8}, {0x1F40, 6, 1, 8}, {0x1F51, 4, 2, 8}, {0x1F60, 8, 1, 8},
    {0x1F70, 2, 1, 74}, {0x1F72, 4, 1, 86}, {0x1F76, 2, 1, 100}, {0x1F78, 2, 1, 128},
    {0x1F7A, 2, 1, 112}, {0x1F7C, 2, 1, 126}, {0x1F80, 8, 1, 8}, {0x1F90, 8, 1, 8},
    {0x1FA0, 8, 1, 8}, {0x1FB0, 2, 1, 8}, {0x1FB3, 1, 1, 9}, {0x1FBE, 1, 1, -7205},
    {0x1FC3, 1, 1, 9}, {0x1FD0, 2, 1, 8}, {0x1FE0, 2, 1, 8}, {0x1FE5, 1, 1, 7}, {0x1FF3, 1, 1, 9},
    {0x214E, 1, 1, -28}, {0x2170, 16, 1, -16}, {0x2184, 1, 1, -1}, {0x24D0, 26, 1, -26},
    {0x2C30, 48, 1, -48}, {0x2C61, 1, 1, -1}, {0x2C65, 1, 1, -10795}, {0x2C66, 1, 1, -10792},
    {0x2C68, 3, 2, -1}, {0x2C73, 1, 1, -1}, {0x2C76, 1, 1, -1}, {0x2C81, 50, 2, -1},
    {0x2CEC, 2, 2, -1}, {0x2CF3, 1, 1, -1}, {0x2D00, 38, 1, -7264}, {0x2D27, 1, 1, -7264},
    {0x2D2D, 1, 1, -7264}, {0xA641, 23, 2, -1}, {0xA681, 14, 2, -1}, {0xA723, 7, 2, -1},
    {0xA733, 31, 2, -1}, {0xA77A, 2, 2, -1}, {0xA77F, 5, 2, -1}, {0xA78C, 1, 1, -1},
    {0xA791, 2, 2, -1}, {0xA794, 1, 1, 48}, {0xA797, 10, 2, -1}, {0xA7B5, 8, 2, -1},
    {0xA7C8, 2, 2, -1}, {0xA7D1, 1, 1, -1}, {0xA7D7, 2, 2, -1}, {0xA7F6, 1, 1, -1},
    {0xAB53, 1, 1, -928}, {0xAB70, 80, 1, -38864}, {0xFF41, 26, 1, -32}, {0x10428, 40, 1, -40},
    {0x104D8, 36, 1, -40}, {0x10597, 11, 1, -39}, {0x105A3, 15, 1, -39}, {0x105B3, 7, 1, -39},
    {0x105BB, 2, 1, -39}, {0x10CC0, 51, 1, -64}, {0x118C0, 32, 1, -32}, {0x16E60, 32, 1, -32},
    {0x1E922, 34, 1, -34},
};
// Simple_Lowercase_Mapping: 1433 code points in 182 ranges.
constexpr CaseRange kLowerRanges[] = {
    {0x41, 26, 1, 32}, {0xC0, 23, 1, 32}, {0xD8, 7, 1, 32}, {0x100, 24, 2, 1},
    {0x130, 1, 1, -199}, {0x132, 3, 2, 1}, {0x139, 8, 2, 1}, {0x14A, 23, 2, 1},
    {0x178, 1, 1, -121}, {0x179, 3, 2, 1}, {0x181, 1, 1, 210}, {0x182, 2, 2, 1},
    {0x186, 1, 1, 206}, {0x187, 1, 1, 1}, {0x189, 2, 1, 205}, {0x18B, 1, 1, 1}, {0x18E, 1, 1, 79},
    {0x18F, 1, 1, 202}, {0x190, 1, 1, 203}, {0x191, 1, 1, 1}, {0x193, 1, 1, 205},
    {0x194, 1, 1, 207}, {0x196, 1, 1, 211}, {0x197, 1, 1, 209}, {0x198, 1, 1, 1},
    {0x19C, 1, 1, 211}, {0x19D, 1, 1, 213}, {0x19F, 1, 1, 214}, {0x1A0, 3, 2, 1},
    {0x1A6, 1, 1, 218}, {0x1A7, 1, 1, 1}, {0x1A9, 1, 1, 218}, {0x1AC, 1, 1, 1},
    {0x1AE, 1, 1, 218}, {0x1AF, 1, 1, 1}, {0x1B1, 2, 1, 217}, {0x1B3, 2, 2, 1},
    {0x1B7, 1, 1, 219}, {0x1B8, 1, 1, 1}, {0x1BC, 1, 1, 1}, {0x1C4, 1, 1, 2}, {0x1C5, 1, 1, 1},
    {0x1C7, 1, 1, 2}, {0x1C8, 1, 1, 1}, {0x1CA, 1, 1, 2}, {0x1CB, 9, 2, 1}, {0x1DE, 9, 2, 1},
    {0x1F1, 1, 1, 2}, {0x1F2, 2, 2, 1}, {0x1F6, 1, 1, -97}, {0x1F7, 1, 1, -56}, {0x1F8, 20, 2, 1},
    {0x220, 1, 1, -130}, {0x222, 9, 2, 1}, {0x23A, 1, 1, 10795}, {0x23B, 1, 1, 1},
    {0x23D, 1, 1, -163}, {0x23E, 1, 1, 10792}, {0x241, 1, 1, 1}, {0x243, 1, 1, -195},
    {0x244, 1, 1, 69}, {0x245, 1, 1, 71}, {0x246, 5, 2, 1}, {0x370, 2, 2, 1}, {0x376, 1, 1, 1},
    {0x37F, 1, 1, 116}, {0x386, 1, 1, 38}, {0x388, 3, 1, 37}, {0x38C, 1, 1, 64},
    {0x38E, 2, 1, 63}, {0x391, 17, 1, 32}, {0x3A3, 9, 1, 32}, {0x3CF, 1, 1, 8}, {0x3D8, 12, 2, 1},
    {0x3F4, 1, 1, -60}, {0x3F7, 1, 1, 1}, {0x3F9, 1, 1, -7}, {0x3FA, 1, 1, 1},
    {0x3FD, 3, 1, -130}, {0x400, 16, 1, 80}, {0x410, 32, 1, 32}, {0x460, 17, 2, 1},
    {0x48A, 27, 2, 1}, {0x4C0, 1, 1, 15}, {0x4C1, 7, 2, 1}, {0x4D0, 48, 2, 1}, {0x531, 38, 1, 48},
    {0x10A0, 38, 1, 7264}, {0x10C7, 1, 1, 7264}, {0x10CD, 1, 1, 7264}, {0x13A0, 80, 1, 38864},
    {0x13F0, 6, 1, 8}, {0x1C90, 43, 1, -3008}, {0x1CBD, 3, 1, -3008}, {0x1E00, 75, 2, 1},
    {0x1E9E, 1, 1, -7615}, {0x1EA0, 48, 2, 1}, {0x1F08, 8, 1, -8}, {0x1F18, 6, 1, -8},
    {0x1F28, 8, 1, -8}, {0x1F38, 8, 1, -8}, {0x1F48, 6, 1, -8}, {0x1F59, 4, 2, -8},
    {0x1F68, 8, 1, -8}, {0x1F88, 8, 1, -8}, {0x1F98, 8, 1, -8}, {0x1FA8, 8, 1, -8},
    {0x1FB8, 2, 1, -8}, {0x1FBA, 2, 1, -74}, {0x1FBC, 1, 1, -9}, {0x1FC8, 4, 1, -86},
    {0x1FCC, 1, 1, -9}, {0x1FD8, 2, 1, -8}, {0x1FDA, 2, 1, -100}, {0x1FE8, 2, 1, -8},
    {0x1FEA, 2, 1, -112}, {0x1FEC, 1, 1, -7}, {0x1FF8, 2, 1, -128}, {0x1FFA, 2, 1, -126},
    {0x1FFC, 1, 1, -9}, {0x2126, 1, 1, -7517}, {0x212A, 1, 1, -8383}, {0x212B, 1, 1, -8262},
    {0x2132, 1, 1, 28}, {0x2160, 16, 1, 16}, {0x2183, 1, 1, 1}, {0x24B6, 26, 1, 26},
    {0x2C00, 48, 1, 48}, {0x2C60, 1, 1, 1}, {0x2C62, 1, 1, -10743}, {0x2C63, 1, 1, -3814},
    {0x2C64, 1, 1, -10727}, {0x2C67, 3, 2, 1}, {0x2C6D, 1, 1, -10780}, {0x2C6E, 1, 1, -10749},
    {0x2C6F, 1, 1, -10783}, {0x2C70, 1, 1, -10782}, {0x2C72, 1, 1, 1}, {0x2C75, 1, 1, 1},
    {0x2C7E, 2, 1, -10815}, {0x2C80, 50, 2, 1}, {0x2CEB, 2, 2, 1}, {0x2CF2, 1, 1, 1},
    {0xA640, 23, 2, 1}, {0xA680, 14, 2, 1}, {0xA722, 7, 2, 1}, {0xA732, 31, 2, 1},
    {0xA779, 2, 2, 1}, {0xA77D, 1, 1, -35332}, {0xA77E, 5, 2, 1}, {0xA78B, 1, 1, 1},
    {0xA78D, 1, 1, -42280}, {0xA790, 2, 2, 1}, {0xA796, 10, 2, 1}, {0xA7AA, 1, 1, -42308},
    {0xA7AB, 1, 1, -42319}, {0xA7AC, 1, 1, -42315}, {0xA7AD, 1, 1, -42305},
    {0xA7AE, 1, 1, -42308}, {0xA7B0, 1, 1, -42258}, {0xA7B1, 1, 1, -42282},
    {0xA7B2, 1, 1, -42261}, {0xA7B3, 1, 1, 928}, {0xA7B4, 8, 2, 1}, {0xA7C4, 1, 1, -48},
    {0xA7C5, 1, 1, -42307}, {0xA7C6, 1, 1, -35384}, {0xA7C7, 2, 2, 1}, {0xA7D0, 1, 1, 1},
    {0xA7D6, 2, 2, 1}, {0xA7F5, 1, 1, 1}, {0xFF21, 26, 1, 32}, {0x10400, 40, 1, 40},
    {0x104B0, 36, 1, 40}, {0x10570, 11, 1, 39}, {0x1057C, 15, 1, 39}, {0x1058C, 7, 1, 39},
    {0x10594, 2, 1, 39}, {0x10C80, 51, 1, 64}, {0x118A0, 32, 1, 32}, {0x16E40, 32, 1, 32},
    {0x1E900, 34, 1, 34},
};
// clang-format on

template <size_t N>
char32_t map_code_point(const CaseRange (&table)[N], char32_t cp) {
  auto it = std::upper_bound(std::begin(table), std::end(table), cp,
                             [](char32_t c, const CaseRange& r) { return c < r.first; });
  if (it == std::begin(table)) return cp;
  const CaseRange& r = *std::prev(it);
  uint32_t offset = static_cast<uint32_t>(cp) - r.first;
  if (offset % r.stride != 0 || offset / r.stride >= r.count) return cp;
  return static_cast<char32_t>(static_cast<int32_t>(cp) + r.delta);
}

template <char32_t (*Map)(char32_t), char kFrom, char kTo>
std::string map_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(b >= kFrom && b <= kTo ? static_cast<char>(b ^ 0x20) : static_cast<char>(b));
      ++i;
      continue;
    }
    char32_t cp;
    size_t n = decode_utf8(utf8, i, cp);
    if (cp >= kInvalidUtf8Byte)
      out.push_back(static_cast<char>(b));
    else
      append_utf8(out, Map(cp));
    i += n;
  }
  return out;
}

}  // namespace

char32_t fold_code_point(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return map_code_point(kFoldRanges, cp);
}

char32_t upper_code_point(char32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
  return map_code_point(kUpperRanges, cp);
}

char32_t lower_code_point(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return map_code_point(kLowerRanges, cp);
}

std::string fold_case(std::string_view utf8) { return map_text<fold_code_point, 'A', 'Z'>(utf8); }

std::string to_upper(std::string_view utf8) { return map_text<upper_code_point, 'a', 'z'>(utf8); }

std::string to_lower(std::string_view utf8) { return map_text<lower_code_point, 'A', 'Z'>(utf8); }

size_t decode_utf8(std::string_view text, size_t pos, char32_t& cp) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    cp = kInvalidUtf8Byte + b0;
    return 1;
  }
  if (text.size() - pos < len) {
    cp = kInvalidUtf8Byte + b0;
    return 1;
  }
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(pos + k);
    if ((b & 0xC0) != 0x80) {
      cp = kInvalidUtf8Byte + b0;
      return 1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    cp = kInvalidUtf8Byte + b0;
    return 1;
  }
  return len;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp >= kInvalidUtf8Byte && cp <= kInvalidUtf8Byte + 0xFF) {
    out.push_back(static_cast<char>(cp - kInvalidUtf8Byte));
  }
}

bool same_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace tarnuvo

// The tables' generator (perl gen_case_tables.pl; it reads the Unicode data of Perl's
// Unicode::UCD):
//
// #!/usr/bin/perl
// # Generates the compact case tables of casefold.cpp from the Unicode Character Database that
// # ships with Perl (Unicode::UCD): simple case folding, simple upper case, simple lower case.
// use strict;
// use warnings;
// use Unicode::UCD qw(prop_invmap);
//
// sub pairs {
//   my ($prop) = @_;
//   my ($list, $map, $format, $default) = prop_invmap($prop);
//   die "unexpected format $format" unless $format eq 'a';
//   my @out;
//   for my $i (0 .. $#$list) {
//     my $lo = $list->[$i];
//     my $hi = $i < $#$list ? $list->[$i + 1] - 1 : 0x10FFFF;
//     my $m = $map->[$i];
//     next if ref $m or $m == 0;    # 0: maps to itself
//     for my $c ($lo .. $hi) {
//       my $t = $m + ($c - $lo);
//       push @out, [$c, $t] if $t != $c;
//     }
//   }
//   return @out;
// }
//
// # Runs of code points with one delta, consecutive (stride 1) or every other one (stride 2).
// sub ranges {
//   my @p = @_;
//   my @r;
//   my $i = 0;
//   while ($i <= $#p) {
//     my ($c, $t) = @{$p[$i]};
//     my $delta = $t - $c;
//     my $stride = 1;
//     my $count = 1;
//     if ($i < $#p) {
//       my ($c2, $t2) = @{$p[$i + 1]};
//       if ($t2 - $c2 == $delta && ($c2 - $c == 1 || $c2 - $c == 2)) { $stride = $c2 - $c; }
//     }
//     while ($i + $count <= $#p) {
//       my ($cn, $tn) = @{$p[$i + $count]};
//       last unless $cn == $c + $count * $stride && $tn - $cn == $delta && $count < 0xFFFF;
//       $count++;
//     }
//     push @r, [$c, $count, $stride, $delta];
//     $i += $count;
//   }
//   return @r;
// }
//
// print "// Generated from the Unicode Character Database ", Unicode::UCD::UnicodeVersion(),
//   " by the script at the end of this file.\n";
// for my $t (["kFoldRanges", "Simple_Case_Folding"], ["kUpperRanges", "Simple_Uppercase_Mapping"],
//            ["kLowerRanges", "Simple_Lowercase_Mapping"]) {
//   my ($name, $prop) = @$t;
//   my @p = pairs($prop);
//   my @r = ranges(@p);
//   printf "// %s: %d code points in %d ranges.\n", $prop, scalar(@p), scalar(@r);
//   print "constexpr CaseRange ${name}[] = {\n";
//   my $line = "";
//   for my $r (@r) {
//     my $e = sprintf("{0x%X, %d, %d, %d},", @$r);
//     if (length($line) + length($e) + 1 > 98) { print "$line\n"; $line = ""; }
//     $line .= ($line eq "" ? "    " : " ") . $e;
//   }
//   print "$line\n" if $line ne "";
//   print "};\n";
// }
