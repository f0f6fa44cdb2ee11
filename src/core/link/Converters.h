#pragma once
// Byte <-> text converters shared by every part that turns received bytes
// into text. Inputs outside the expected forms give an empty text.

#include <QString>

namespace tolmaset {

QString ByteToDecimal(int byte);          // 0..255 -> "0".."255"
QString DecimalToHex(const QString &dec); // "0".."255" -> "00".."FF"
QString ByteToHex(int byte);              // 0..255 -> "00".."FF"
QString DigitCodeToChar(int code);        // digit code -> one character or ""
QString PackedDigitPair(int byte);        // low nibble char, then high nibble char
QString LeadDigit(int byte);              // character of the low nibble

} // namespace tolmaset
