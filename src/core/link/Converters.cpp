#include "link/Converters.h"

namespace tolmaset {

namespace {

bool isByte(int v) {
  return v >= 0 && v <= 255;
}

// The digit codes and the characters they stand for: the one table both
// directions read. A code without a row stands for no character (15 ends a
// number, 255 is erased memory, the others are no digit codes).
struct DigitCode {
  int code;
  char16_t ch;
};
constexpr DigitCode digitCodes[] = {{0, u'D'},  {1, u'1'},  {2, u'2'},  {3, u'3'}, {4, u'4'},  {5, u'5'},
                                    {6, u'6'},  {7, u'7'},  {8, u'8'},  {9, u'9'}, {10, u'0'}, {11, u'*'},
                                    {12, u'#'}, {13, u'P'}, {14, u'R'}, {16, u'-'}};

// The codes of the table a use reads and stores.
bool reads(CodeUse use, int code) {
  switch (use) {
  case CodeUse::Codes:
  case CodeUse::Phone:
    return true;
  case CodeUse::Lead:
    return code >= 1 && code <= 14;
  case CodeUse::Packed:
    return code >= 1 && code <= 12;
  case CodeUse::Nibble:
    return code <= 14;
  }
  return false;
}

bool stores(CodeUse use, int code) {
  // A packed pair stores P and R although it reads them as nothing.
  return use == CodeUse::Packed ? code >= 1 && code <= 14 : reads(use, code);
}

bool isNibbleUse(CodeUse use) {
  return use == CodeUse::Lead || use == CodeUse::Packed || use == CodeUse::Nibble;
}

} // namespace

QString codeCharacter(int code, CodeUse use) {
  if (!isByte(code) || (isNibbleUse(use) && code > 15))
    return {};
  // Nibble 0 of a lead or a pair reads as the digit 0 (stored as 10).
  if (code == 0 && (use == CodeUse::Lead || use == CodeUse::Packed))
    return QStringLiteral("0");
  for (const DigitCode &d : digitCodes) {
    if (d.code == code)
      return reads(use, code) ? QString(QChar(d.ch)) : QString();
  }
  return {};
}

int characterCode(QChar c, CodeUse use) {
  // F (flash) is typed in telephone numbers and stored as R.
  if (c == u'F' && (use == CodeUse::Phone || use == CodeUse::Lead))
    return 14;
  for (const DigitCode &d : digitCodes) {
    if (d.ch == c.unicode())
      return stores(use, d.code) ? d.code : -1;
  }
  return -1;
}

QString versionText(int v) {
  const QString d = QString::number(v);
  return d.left(1) + QLatin1Char('.') + d.mid(1);
}

int versionNumber(const QString &text) {
  // All the digits, not only the first and the last: "1.25" is 125, which
  // keeps a three-digit version as the device reported it.
  QString digits;
  for (QChar c : text)
    if (c.isDigit())
      digits += c;
  bool ok = false;
  const int v = digits.toInt(&ok);
  return ok && v <= 255 ? v : 0;
}

QString serialNumberText(int n) {
  return (QStringLiteral("000000") + QString::number(n)).right(5);
}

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
  return codeCharacter(code, CodeUse::Codes);
}

QString PackedDigitPair(int byte) {
  if (!isByte(byte))
    return {};
  return codeCharacter(byte & 0x0F, CodeUse::Packed) + codeCharacter(byte >> 4, CodeUse::Packed);
}

QString LeadDigit(int byte) {
  if (!isByte(byte))
    return {};
  return codeCharacter(byte & 0x0F, CodeUse::Lead);
}

} // namespace tolmaset
