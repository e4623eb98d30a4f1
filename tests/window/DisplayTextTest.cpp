#include <gtest/gtest.h>

#include "DisplayText.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <utility>

namespace {

TEST(DisplayText, ValidUtf8IsKept) {
  EXPECT_EQ(DecodeBytes("gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("gr\u00FC\u00DF"));
  EXPECT_EQ(DecodeBytes(""), QString());
}

// Latin-1; on Windows the ANSI code page (Windows-1252 in an English Wine), which also
// gives every byte a character of its own.
TEST(DisplayText, InvalidUtf8FallsBackToAnEightBitCodePageWithoutLosingAByte) {
  std::string All;
  for (int B = 1; B < 256; ++B) All.push_back(static_cast<char>(B));
  const QString Text = DecodeBytes(All);
  ASSERT_EQ(Text.size(), 255);
  EXPECT_FALSE(Text.contains(QChar::ReplacementCharacter));
#ifdef _WIN32
  if (::GetACP() != 1252) GTEST_SKIP() << "the expectations are Windows-1252's";
  EXPECT_EQ(Text.toLocal8Bit().toStdString(), All);
  for (const auto& [Byte, Char] : {std::pair{0x41, 0x41}, {0x80, 0x20AC}, {0x81, 0x81},
                                   {0x85, 0x2026}, {0x9F, 0x178}, {0xE9, 0xE9}, {0xFF, 0xFF}})
    EXPECT_EQ(Text[Byte - 1].unicode(), Char) << Byte;
#else
  for (int B = 1; B < 256; ++B) EXPECT_EQ(Text[B - 1].unicode(), B);
  EXPECT_EQ(Text.toLatin1().toStdString(), All);
#endif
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
