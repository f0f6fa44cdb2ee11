#pragma once
// DTMF symbols as the communicator sends memory bytes over the line: one
// symbol carries four bits, "1".."9" = 1..9, "0" = 10, "*" = 11, "#" = 12,
// "A" = 13, "B" = 14, "C" = 15, "D" = 0. A byte goes as two symbols, high
// half first. Written as hexadecimal digits the same values turn a symbol
// pair into two digits ("0" -> "A", "D" -> "0").

#include <QByteArray>

namespace tolmaset {

bool isDtmfSymbol(char c);
// Value of a symbol; any other character counts 0.
int symbolValue(char c);
// The symbol of a value 0..15.
char valueSymbol(int value);
// A symbol's value as an upper-case hexadecimal digit; 0 for any other character.
char symbolHexDigit(char c);

// Bytes from symbol pairs, first symbol the high half; a lone last symbol is not read.
QByteArray bytesFromSymbols(const QByteArray &symbols);
// Two symbols a byte.
QByteArray symbolsFromBytes(const QByteArray &bytes);
// Sum of the bytes modulo 256 as two upper-case hexadecimal digits ("F0").
QByteArray checksumText(const QByteArray &bytes);

} // namespace tolmaset
