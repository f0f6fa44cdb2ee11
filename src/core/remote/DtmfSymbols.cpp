/*
 * Converts between DTMF symbols and the four-bit values they carry, packs and unpacks bytes as
 * symbol pairs, and forms the two-digit checksum text.
 */
#include "remote/DtmfSymbols.h"

namespace tolmaset {

namespace {
// Index = value.
constexpr char Symbols[] = "D1234567890*#ABC";
} // namespace

bool isDtmfSymbol(char c) {
  return c != '\0' && QByteArray::fromRawData(Symbols, 16).contains(c);
}

int symbolValue(char c) {
  for (int v = 0; v < 16; ++v)
    if (Symbols[v] == c)
      return v;
  return 0;
}

char valueSymbol(int value) {
  // Only the low four bits index the table, so 0x1F gives 'C', the same as 15.
  return Symbols[value & 0x0F];
}

char symbolHexDigit(char c) {
  return "0123456789ABCDEF"[symbolValue(c)];
}

QByteArray bytesFromSymbols(const QByteArray &symbols) {
  QByteArray out;
  out.reserve(symbols.size() / 2);
  for (qsizetype i = 0; i + 1 < symbols.size(); i += 2)
    out.append(char(symbolValue(symbols[i]) * 16 + symbolValue(symbols[i + 1])));
  return out;
}

QByteArray symbolsFromBytes(const QByteArray &bytes) {
  QByteArray out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    out.append(valueSymbol(quint8(b) >> 4));
    out.append(valueSymbol(quint8(b) & 0x0F));
  }
  return out;
}

QByteArray checksumText(const QByteArray &bytes) {
  int sum = 0;
  for (char b : bytes)
    sum += quint8(b);
  // Example: bytes 0xF0 and 0x20 sum to 272, and 272 modulo 256 is 16, written "10". A sum of 5 is
  // padded to "05".
  return QByteArray::number(sum % 256, 16).toUpper().rightJustified(2, '0');
}

} // namespace tolmaset
