#pragma once
// Text -> code encoders of the frame builders. Each writes all its elements
// into a TxFrame from a given element on, or none of them when the text
// cannot be stored whole there (a character without a code in that place,
// or more characters than the elements hold); why then says what failed.
// Blanks around a text are not stored. Elements outside the frame are not written.

#include "link/BlockLayout.h"
#include "link/Converters.h"

#include <QString>

namespace tolmaset {

// Element e + i = code of character i + 1, or 255 when the text is shorter (i < n).
bool TextToCodes(const QString &text, int n, TxFrame &f, int e, QString *why = nullptr);
// Byte k = code(char 2k+1) + 16 * code(char 2k+2); a missing character is 15.
bool TextToPackedPairs(const QString &text, int n, TxFrame &f, int e, QString *why = nullptr);
// 16 elements: the lead (the first character as a nibble, 128 added when
// confirming), then 15 whole-byte codes, 255 where the number has ended.
// An empty lead is 127, or 255 when confirming: so is an empty number, and
// so is a number that starts with D or - (no nibble holds them), which then
// starts in the second element, as the decoder reads it.
bool PhoneNumberToCodes(const QString &number, bool confirming, TxFrame &f, int e, QString *why = nullptr);
// Up to four characters as two packed bytes (D counts 0, missing 15).
bool ConfirmCodeToPairs(const QString &text, TxFrame &f, int e, QString *why = nullptr);
// Tim1 index -> stored code: 0 -> 0, 1..9 -> 2i-1, 10 -> 29, >= 11 -> 59, negative -> 1.
int CallDurationCode(int index);

} // namespace tolmaset
