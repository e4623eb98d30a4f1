/*
 * Turns bytes into text in two steps: DecodeBytes chooses the encoding for the whole input, then
 * DecodeForDisplay replaces characters one for one, so the length stays the same.
 */
#include "DisplayText.h"

#include <QStringDecoder>

namespace {

bool IsPlainAscii(std::string_view Bytes) {
  for (unsigned char C : Bytes)
    if (C >= 0x80) return false;
  return true;
}

}  // namespace

QString DecodeBytes(std::string_view Bytes) {
  const auto Size = static_cast<qsizetype>(Bytes.size());
  if (IsPlainAscii(Bytes)) return QString::fromLatin1(Bytes.data(), Size);
  // Stateless makes a sequence cut off at the end count as an error, so it too falls back to
  // Latin-1.
  QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString Text = Utf8.decode(QByteArrayView(Bytes.data(), Size));
  if (!Utf8.hasError()) return Text;
  return QString::fromLatin1(Bytes.data(), Size);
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
