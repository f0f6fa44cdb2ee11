#include "link/Encoders.h"

#include <vector>

namespace tolmaset {

namespace {

void put(TxFrame &f, int element, int value) {
  if (element >= 1 && element <= TxFrame::Capacity)
    f[element] = value;
}

bool refuse(QString *why, const QString &reason) {
  if (why)
    *why = reason;
  return false;
}

// The codes of the characters of text in `use`; false when there are more
// than max or one has no code there. Blanks around a text are not part of
// it (a settings file does not keep them either).
bool codesOf(QStringView text, CodeUse use, int max, std::vector<int> &codes, QString *why) {
  text = text.trimmed();
  if (text.size() > max)
    return refuse(why, QStringLiteral("there is room for %1 characters only").arg(max));
  codes.clear();
  for (QChar c : text) {
    const int code = characterCode(c, use);
    if (code < 0)
      return refuse(why, QStringLiteral("the character '%1' has no code there").arg(c));
    codes.push_back(code);
  }
  return true;
}

// n bytes of two nibbles each, low first; a missing nibble is 15.
void putPairs(const std::vector<int> &codes, int n, TxFrame &f, int e) {
  const auto nibble = [&](size_t i) { return i < codes.size() ? codes[i] : 15; };
  for (int k = 0; k < n; ++k)
    put(f, e + k, nibble(2 * size_t(k)) + 16 * nibble(2 * size_t(k) + 1));
}

} // namespace

QByteArray TxFrame::bytes(int count) const {
  count = qBound(0, count, Capacity);
  QByteArray out(count, '\0');
  for (int i = 1; i <= count; ++i)
    out[i - 1] = char(m_e[i] & 0xFF);
  return out;
}

bool TextToCodes(const QString &text, int n, TxFrame &f, int e, QString *why) {
  std::vector<int> codes;
  if (!codesOf(text, CodeUse::Codes, n, codes, why))
    return false;
  for (int i = 0; i < n; ++i)
    put(f, e + i, size_t(i) < codes.size() ? codes[size_t(i)] : 255);
  return true;
}

bool TextToPackedPairs(const QString &text, int n, TxFrame &f, int e, QString *why) {
  std::vector<int> codes;
  if (!codesOf(text, CodeUse::Packed, 2 * n, codes, why))
    return false;
  putPairs(codes, n, f, e);
  return true;
}

bool PhoneNumberToCodes(const QString &text, bool confirming, TxFrame &f, int e, QString *why) {
  const QString number = text.trimmed();
  if (number.size() > 16)
    return refuse(why, QStringLiteral("there is room for 16 characters only"));
  // The lead holds the first character when a nibble can; otherwise it
  // stays empty and the number starts in the second element.
  const int lead = number.isEmpty() ? -1 : characterCode(number.front(), CodeUse::Lead);
  const QStringView rest = lead >= 0 ? QStringView(number).mid(1) : QStringView(number);
  std::vector<int> codes;
  if (!codesOf(rest, CodeUse::Phone, 15, codes, why)) {
    if (rest.size() > 15)
      return refuse(
          why, QStringLiteral("a number that starts with '%1' holds 15 characters only").arg(number.front()));
    return false;
  }
  if (lead >= 0)
    put(f, e, lead + (confirming ? 128 : 0));
  else
    put(f, e, confirming ? 255 : 127);
  for (int p = 1; p < 16; ++p)
    put(f, e + p, size_t(p - 1) < codes.size() ? codes[size_t(p - 1)] : 255);
  return true;
}

bool ConfirmCodeToPairs(const QString &text, TxFrame &f, int e, QString *why) {
  std::vector<int> codes;
  if (!codesOf(text, CodeUse::Nibble, 4, codes, why))
    return false;
  putPairs(codes, 2, f, e);
  return true;
}

int CallDurationCode(int index) {
  if (index < 0)
    return 1;
  if (index == 0)
    return 0;
  if (index <= 9)
    return 2 * index - 1;
  if (index == 10)
    return 29;
  return 59;
}

} // namespace tolmaset
