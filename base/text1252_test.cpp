#include <gtest/gtest.h>

#include "base/base.h"

namespace puentia {
namespace {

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

}  // namespace
}  // namespace puentia
