#include <gtest/gtest.h>

#include "DisplayText.h"

namespace {

TEST(DisplayText, ValidUtf8IsKept) {
  EXPECT_EQ(DecodeBytes("gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("gr\u00FC\u00DF"));
  EXPECT_EQ(DecodeBytes(""), QString());
}

TEST(DisplayText, InvalidUtf8FallsBackToLatin1WithoutLosingABytes) {
  std::string All;
  for (int B = 1; B < 256; ++B) All.push_back(static_cast<char>(B));
  const QString Text = DecodeBytes(All);
  ASSERT_EQ(Text.size(), 255);
  for (int B = 1; B < 256; ++B) EXPECT_EQ(Text[B - 1].unicode(), B);
  EXPECT_EQ(Text.toLatin1().toStdString(), All);
  EXPECT_FALSE(Text.contains(QChar::ReplacementCharacter));
}

TEST(DisplayText, ControlCharactersStayOnOneLine) {
  const QString Shown = DecodeForDisplay(
      "a\r\nb\tc\x1B\x7F"
      "d\xC2\x85");
  EXPECT_EQ(Shown, QString::fromUtf8("a\u240D\u240Ab\u2409c\u241B\u2421d\u2424"));
  // Latin-1 fallback: the same bytes reach the screen as visible characters.
  EXPECT_EQ(DecodeForDisplay("x\n\xFF"), QString::fromUtf8("x\u240A\u00FF"));
}

}  // namespace
