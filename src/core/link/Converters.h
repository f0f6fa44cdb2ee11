#pragma once
// Byte <-> text converters shared by every part that turns received bytes
// into text, and the digit-code table behind them and the frame encoders.
// Inputs outside the expected forms give an empty text.

#include <QChar>
#include <QString>

namespace tolmaset {

QString ByteToDecimal(int byte);          // 0..255 -> "0".."255"
QString DecimalToHex(const QString &dec); // "0".."255" -> "00".."FF"
QString ByteToHex(int byte);              // 0..255 -> "00".."FF"
QString DigitCodeToChar(int code);        // digit code -> one character or ""
QString PackedDigitPair(int byte);        // low nibble char, then high nibble char
QString LeadDigit(int byte);              // character of the low nibble

// The firmware version text of a version number: the first decimal digit,
// a point, then the remaining digits ("3.8" for 38, "1.25" for 125, "5."
// for 5). versionNumber reads it back: the digits of the text as one number,
// 0 when that is no number from 0 to 255.
QString versionText(int v);
int versionNumber(const QString &text);
// A serial number as shown: five digits with leading zeros ("00258").
QString serialNumberText(int n);

// Where a digit code is stored, which decides the part of the digit-code
// table that applies there.
enum class CodeUse {
  Codes,  // whole bytes: D 0, 1-9, 0 10, * 11, # 12, P 13, R 14, - 16
  Phone,  // telephone numbers after the lead: as Codes; a typed F is stored as 14 (reads R)
  Lead,   // lead nibble of a telephone number: 1..14 (nibble 0 reads "0"; F stored as 14)
  Packed, // nibble of a packed pair: reads 1..12 (nibble 0 reads "0"); stores 1..14
  Nibble, // nibble of the service confirm code: D 0 .. R 14
};
// The character a code stands for in `use`, "" for none.
QString codeCharacter(int code, CodeUse use);
// The code of a character in `use`, -1 when it has none there. The exact
// inverse of codeCharacter, apart from the read forms and typing aliases
// noted at CodeUse.
int characterCode(QChar c, CodeUse use);

} // namespace tolmaset
