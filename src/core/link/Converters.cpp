#include "link/Converters.h"

namespace tolmaset {

namespace {

bool isByte(int v) {
  return v >= 0 && v <= 255;
}

// Character of one nibble of a packed pair; P and R do not exist there.
QString pairNibbleChar(int n) {
  if (n == 0 || n == 10)
    return QStringLiteral("0");
  if (n >= 1 && n <= 9)
    return QString(QChar(u'0' + n));
  if (n == 11)
    return QStringLiteral("*");
  if (n == 12)
    return QStringLiteral("#");
  return {};
}

} // namespace

QString ByteToDecimal(int byte) {
  if (!isByte(byte))
    return {};
  return QString::number(byte);
}

QString DecimalToHex(const QString &dec) {
  // Only the canonical forms "0".."255" are accepted, as ByteToDecimal gives them.
  if (dec.isEmpty() || dec.size() > 3 || (dec.size() > 1 && dec.front() == u'0'))
    return {};
  int v = 0;
  for (QChar c : dec) {
    if (c < u'0' || c > u'9')
      return {};
    v = v * 10 + (c.unicode() - u'0');
  }
  return ByteToHex(v);
}

QString ByteToHex(int byte) {
  if (!isByte(byte))
    return {};
  return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

QString DigitCodeToChar(int code) {
  if (code == 0)
    return QStringLiteral("D");
  if (code >= 1 && code <= 9)
    return QString(QChar(u'0' + code));
  switch (code) {
  case 10:
    return QStringLiteral("0");
  case 11:
    return QStringLiteral("*");
  case 12:
    return QStringLiteral("#");
  case 13:
    return QStringLiteral("P");
  case 14:
    return QStringLiteral("R");
  case 16:
    return QStringLiteral("-");
  default:
    return {}; // 15 ends a number, 255 is erased memory, the rest are no codes
  }
}

QString PackedDigitPair(int byte) {
  if (!isByte(byte))
    return {};
  return pairNibbleChar(byte & 0x0F) + pairNibbleChar(byte >> 4);
}

QString LeadDigit(int byte) {
  if (!isByte(byte))
    return {};
  const int n = byte & 0x0F;
  if (n == 0)
    return QStringLiteral("0");
  if (n == 15)
    return {};
  return DigitCodeToChar(n);
}

} // namespace tolmaset
