#include "DisplayText.h"

#include <QStringDecoder>
#include <QTextLayout>
#include <QTextOption>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Bytes that are not UTF-8 were most likely written in a device's 8-bit code page. On
// Windows that is taken to be the system's ANSI code page, as the user's other programs
// take it; elsewhere (and where the ANSI code page is UTF-8 itself) Latin-1, which maps
// every byte to a character of its own.
QString DecodeEightBit(std::string_view Bytes) {
  const auto Size = static_cast<qsizetype>(Bytes.size());
#ifdef _WIN32
  if (::GetACP() != CP_UTF8) return QString::fromLocal8Bit(Bytes.data(), Size);
#endif
  return QString::fromLatin1(Bytes.data(), Size);
}

bool IsPlainAscii(std::string_view Bytes) {
  for (unsigned char C : Bytes)
    if (C >= 0x80) return false;
  return true;
}

}  // namespace

QString DecodeBytes(std::string_view Bytes) {
  const auto Size = static_cast<qsizetype>(Bytes.size());
  if (IsPlainAscii(Bytes)) return QString::fromLatin1(Bytes.data(), Size);
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(QByteArrayView(Bytes.data(), Size));
  if (!Utf8.hasError()) return Text;
  return DecodeEightBit(Bytes);
}

QString DecodeForDisplay(std::string_view Bytes) {
  QString Text = DecodeBytes(Bytes);
  for (QChar& C : Text) {
    const char16_t U = C.unicode();
    if (U < 0x20)
      C = QChar(char16_t(0x2400 + U));
    else if (U == 0x7F)
      C = QChar(char16_t(0x2421));
    else if (U == 0x2028 || U == 0x2029 || U == 0x85)  // Unicode line breaks
      C = QChar(char16_t(0x2424));
  }
  return Text;
}

QString PlainToolTip(const QString& Text, const QFont& Font, int Width) {
  // Broken into lines here, by Qt's own line breaking: a tip wraps only at spaces, and a
  // long token (a key, an address) would run off the screen.
  QTextLayout Layout(Text, Font);
  QTextOption Wrap;
  Wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  Layout.setTextOption(Wrap);
  QString Tip = QStringLiteral("<p style=\"white-space:pre\">");
  Layout.beginLayout();
  for (QTextLine Line = Layout.createLine(); Line.isValid(); Line = Layout.createLine()) {
    Line.setLineWidth(Width);
    if (Line.textStart() > 0) Tip += QStringLiteral("<br>");
    Tip += Text.mid(Line.textStart(), Line.textLength()).toHtmlEscaped();
  }
  Layout.endLayout();
  return Tip + QStringLiteral("</p>");
}
