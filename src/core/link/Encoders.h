#pragma once
// Text -> code encoders of the frame builders. Each writes into a TxFrame
// from a given element on; an element whose character has no code is left
// as it was. Elements outside the frame are not written.

#include "link/Blocks.h"

#include <QChar>
#include <QString>

namespace tolmaset {

// Which code table a character is looked up in.
enum class CodeUse {
  Codes,  // whole-byte codes: digits, *, #, P, R, D
  Packed, // nibbles of a packed pair: digits, *, #, P, R (no D)
  Phone,  // telephone numbers: as Codes, plus F (14)
};
// "1".."9" -> 1..9, "0" -> 10, "*" 11, "#" 12, "P" 13, "R" 14, "D" 0, "F" 14 (Phone);
// -1 for a character the table does not hold.
int characterCode(QChar c, CodeUse use);

// Element e + i = code of character i + 1, or 255 when the text is shorter (i < n).
void TextToCodes(const QString &text, int n, TxFrame &f, int e);
// Byte k = code(char 2k+1) + 16 * code(char 2k+2); a missing character is 15.
void TextToPackedPairs(const QString &text, int n, TxFrame &f, int e);
// 16 elements; an empty number is 127 (not confirming) or 255, then 255s;
// the first code of a confirming number has 128 added.
void PhoneNumberToCodes(const QString &number, bool confirming, TxFrame &f, int e);
// Trimmed text, first four characters as two packed bytes (D counts 0, missing 15).
void ConfirmCodeToPairs(const QString &text, TxFrame &f, int e);
// Tim1 index -> stored code: 0 -> 0, 1..9 -> 2i-1, 10 -> 29, >= 11 -> 59, negative -> 1.
int CallDurationCode(int index);

} // namespace tolmaset
