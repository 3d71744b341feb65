#include <gtest/gtest.h>

#include "base/base.h"

namespace puentia {
namespace {

// The byte strings here are cut where a hex escape must end ("Pe\xF1" "a"), and read best as one
// piece each: clang-format would put every piece on a line of its own.
// clang-format off

TEST(Text1252, RoundTripsEveryDefinedByte) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Cp1252FromUtf8(Utf8FromCp1252(all)), all);
}

TEST(Text1252, ConvertsSpanishAndPageSpecificCharacters) {
  EXPECT_EQ(Cp1252FromUtf8("Matemáticas Ñandú €"), "Matem\xE1ticas \xD1" "and\xFA \x80");
  EXPECT_EQ(Utf8FromCp1252("\x93" "comillas" "\x94"), "“comillas”");
}

TEST(Text1252, UnmappableAndInvalidBecomeQuestionMarks) {
  EXPECT_EQ(Cp1252FromUtf8("Ω漢😀"), "???");
  EXPECT_EQ(Cp1252FromUtf8("a\xC3"), "a?");        // cut sequence
  EXPECT_EQ(Cp1252FromUtf8("\xC0\xAF" "b"), "??b");  // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));        // surrogate
  EXPECT_TRUE(IsValidUtf8("ñ€😀"));
}

// Letters windows-1252 lacks become the closest letter it has, each counted; "?" only when nothing
// is close.
TEST(Text1252, LettersOutsideThePageBecomeTheClosestOne) {
  struct Caso {
    const char* name;
    const char* utf8;
    const char* cp1252;
    std::size_t replaced;
  };
  const Caso casos[] = {
      {"stroke without decomposition", "Łukasz", "Lukasz", 1},
      {"dot above and acute, ó kept", "Żółć", "Z\xF3lc", 3},
      {"D with stroke", "Đorđe", "Dorde", 2},
      {"dotless i", "Ilıca", "Ilica", 1},
      {"comma below", "Ștefan", "Stefan", 1},
      {"full-width letter", "ＭAT", "MAT", 1},
      {"minus sign", "1−2", "1-2", 1},
      {"accent that composes", "Jose\u0301", "Jos\xE9", 0},
      {"accent that does not", "Z\u0307ar", "Zar", 1},
      {"nothing close", "Ω漢", "??", 2},
      {"invalid UTF-8", "a\xC3", "a?", 1},
      {"all in the page", "Peña €", "Pe\xF1" "a \x80", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.name);
    std::size_t replaced = 99;
    EXPECT_EQ(Cp1252FromUtf8(c.utf8, replaced), c.cp1252);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(Cp1252FromUtf8(c.utf8), c.cp1252);
  }
}

// A text in another code page reads as windows-1252 character by character; what windows-1252
// lacks goes as in the conversion from UTF-8, counted.
TEST(Text1252, ReadsTheOtherCodePages) {
  struct Caso {
    int code_page;
    const char* bytes;
    const char* cp1252;
    std::size_t replaced;
    const char* utf8;  // as the page spells it
  };
  const Caso casos[] = {
      {850, "\xA5U \xB5T", "\xD1U \xC1T", 0, "ÑU ÁT"},
      {437, "Pe\xA4" "a", "Pe\xF1" "a", 0, "Peña"},
      {850, "\xD5X\xCE", "iX?", 2, "ıX╬"},
      {852, "\x9Duk", "Luk", 1, "Łuk"},
      {1250, "\xA3uk", "Luk", 1, "Łuk"},
      {866, "\x80" "B", "?B", 1, "АB"},
      {932, "A\x82\xA0" "B", "A?B", 1, "A\uFFFDB"},
      {932, "A\x82", "A?", 1, "A\uFFFD"},  // a first byte without its second
      {1253, "\xAA", "?", 1, "\uFFFD"},    // undefined in the page
      {1252, "\xD1\x81", "\xD1\x81", 0, "Ñ\u0081"},
      {9999, "\xD1", "\xD1", 0, "Ñ"},  // unknown: taken as windows-1252
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.code_page) + " " + c.utf8);
    std::size_t replaced = 99;
    EXPECT_EQ(Cp1252FromCodePage(c.bytes, c.code_page, replaced), c.cp1252);
    EXPECT_EQ(replaced, c.replaced);
    EXPECT_EQ(Utf8FromCodePage(c.bytes, c.code_page), c.utf8);
  }
  EXPECT_TRUE(IsKnownCodePage(850));
  EXPECT_TRUE(IsKnownCodePage(1252));
  EXPECT_FALSE(IsKnownCodePage(9999));
}

TEST(Text1252, FoldsAccentedLetters) {
  EXPECT_TRUE(EqualsIgnoreCase1252("\xD1" "AND\xDA", "\xF1" "and\xFA"));  // ÑANDÚ / ñandú
  EXPECT_TRUE(EqualsIgnoreCase1252("\x8A", "\x9A"));                      // Š / š
  EXPECT_FALSE(EqualsIgnoreCase1252("\xD7", "\xF7"));                     // × is no letter
  EXPECT_FALSE(EqualsIgnoreCase1252("ABC", "ABC "));
  EXPECT_EQ(CaseFolded1252("\xD1" "AND\xDA 1A"), "\xF1" "and\xFA 1a");
}

TEST(Text1252, TrimsControlsAtBothEndsOnly) {
  EXPECT_EQ(TrimControls("  12 "), "12");
  EXPECT_EQ(TrimControls("\t\r\n "), "");
  EXPECT_EQ(TrimControls(" a b "), "a b");
}

TEST(Text1252, JsonTextEscapesWhatJsonMust) {
  EXPECT_EQ(JsonText("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonText("1\n2\t3\x01"), "\"1\\n2\\t3\\u0001\"");
  EXPECT_EQ(JsonText("Ñuñez ╬"), "\"Ñuñez ╬\"");  // UTF-8 stays as it is
  EXPECT_EQ(JsonText("\xD1u\xF1" "ez"), "\"Ñuñez\"");  // not UTF-8: read as windows-1252
}

// clang-format on

}  // namespace
}  // namespace puentia
