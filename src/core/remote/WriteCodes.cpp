/*
 * Holds the seven code tables and converts parameter values to command symbols and back. Each
 * WriteCode pairs a code with a parameter key, a WriteValue rule and base/step numbers.
 * writeValueSymbols encodes by that rule; writeCommand wraps the result as a command;
 * writeScriptRefusal and loadWriteScript apply it to every slot of a group. applyWriteSequence
 * goes the other way: it finds the code a heard sequence starts with, decodes the rest on a copy
 * with applyValue, and stores the copy only if every check passes.
 */
#include "remote/WriteCodes.h"

#include "link/Blocks.h"
#include "params/ParameterSet.h"
#include "remote/DtmfSymbols.h"

#include <optional>

namespace tolmaset {

namespace {

using V = WriteValue;

// Slot order matters: slot 0 is the first number, which may drop its closing "B". key2 is the
// confirming flag sent first.
constexpr WriteCode PhoneCodes[] = {
    {"11", u"Tci1", V::Phone, 0, 1, u"Chk1"}, {"12", u"Tci2", V::Phone, 0, 1, u"Chk2"},
    {"13", u"Tci3", V::Phone, 0, 1, u"Chk3"}, {"14", u"Tci4", V::Phone, 0, 1, u"Chk4"},
    {"15", u"Tci5", V::Phone, 0, 1, u"Chk5"}, {"16", u"Tci6", V::Phone, 0, 1, u"Chk6"},
    {"22", u"Tci7", V::Phone, 0, 1, u"Chk7"}, {"21", u"Tci8", V::Phone, 0, 1, u"Chk8"},
    {"23", u"Tci9", V::Phone, 0, 1, u"Chk9"},
};

constexpr WriteCode BasicCodes[] = {
    {"41", u"Dial", V::Digit},     {"42", u"Prol", V::Prolong},       {"43", u"Khg1", V::StarPad},
    {"44", u"Pass", V::Stored},    {"4*", u"Pard", V::TwoDigits, 10}, {"45", u"Para", V::Flag},
    {"46", u"Park", V::Number, 1}, {"47", u"Cfk1", V::TextB},         {"48", u"Cfk2", V::TextB},
    {"49", u"Cfk3", V::TextB},     {"40", u"Cfk4", V::TextB},         {"07", u"Csc1", V::TextB},
    {"4#", u"Fccc", V::ValueText},
};

// base and step map a choice index i to a sent number x = base + step * i. For "507", base 16 and
// step -1: i=0 sends "16", and i=3 sends "13".
constexpr WriteCode TimeCodes[] = {
    {"51", u"Tim1", V::CallDuration},       {"52", u"Tim2", V::TwoDigits, 0},
    {"53", u"Tim3", V::TwoDigits, 0},       {"54", u"Tim5", V::Number, 1},
    {"55", u"Tim4", V::Number, 1},          {"56", u"Tim7", V::TenAsZero, 1},
    {"57", u"Tim8", V::TwoDigits, 10},      {"58", u"Tim6", V::TwoDigits, 4},
    {"59", u"Tim9", V::TwoDigits, 1},       {"500", u"Dip8", V::TenAsZero, 1},
    {"501", u"Dip9", V::TenAsZero, 2},      {"502", u"Dip0", V::Number, 1},
    {"503", u"Dip1", V::TwoDigits, 4},      {"504", u"Dip2", V::TwoDigits, 4},
    {"505", u"Dip3", V::Number, 1},         {"506", u"Dip4", V::TenAsZero, 1},
    {"507", u"Dip5", V::TwoDigits, 16, -1}, {"508", u"Dip6", V::Number, 0},
    {"509", u"Dip7", V::Number, 1},         {"02", u"Dela", V::TwoDigits, 0},
};

constexpr WriteCode SystemCodes[] = {
    {"61", u"Aud3", V::Flag},  {"62", u"Aud1", V::Number, 0},
    {"63", u"Aud2", V::Flag},  {"64", u"Aud4", V::AudioMute, 0, 1, u"Att2"},
    {"65", u"Aud5", V::Flag},  {"6*", u"Aud6", V::Flag},
    {"05", u"Atau", V::Flag},  {"06", u"Attl", V::Flag},
    {"095", u"Att5", V::Flag},
};

constexpr WriteCode LiftCodes[] = {
    {"31", u"Serv", V::Digit},     {"32", u"Tdfs", V::ValueText}, {"33", u"Bt22", V::Digit},
    {"34", u"Blck", V::Digit},     {"35", u"Rep1", V::Number, 1}, {"36", u"Rep3", V::Number, 1},
    {"37", u"Rep4", V::Number, 1}, {"38", u"Rep2", V::TwoDigits}, {"39", u"Bt11", V::Digit},
};

constexpr WriteCode HandsFreeCodes[] = {
    {"71", u"Ale1", V::TwoDigits, 1},      {"72", u"Ale2", V::TwoDigits, 1}, {"73", u"Ale3", V::TwoDigits, 1},
    {"70", u"Ale4", V::TwoDigits, 16, -1}, {"74", u"Ale5", V::Flag},         {"75", u"Ale6", V::Flag},
    {"76", u"Ale7", V::Number, 1},         {"77", u"Ale8", V::Number, 1},    {"78", u"Ale9", V::Number, 0},
    {"79", u"Ale0", V::Number, 0},         {"7*", u"Thf1", V::Flag},
};

constexpr WriteCode OptionCodes[] = {
    {"01", u"Opft", V::Digit},    {"08", u"Opqs", V::StarPad},  {"031", u"Oio3", V::StarPad},
    {"041", u"Oio4", V::StarPad}, {"032", u"Oio6", V::StarPad}, {"042", u"Oio7", V::StarPad},
    {"034", u"Oos4", V::StarPad}, {"044", u"Oor4", V::StarPad}, {"033", u"Oip6", V::StarPad},
    {"043", u"Oor3", V::StarPad}, {"098", u"Oip3", V::StarPad},
};

constexpr qint64 SlowTickUs = 600000;
constexpr qint64 FastTickUs = 120000;

// Index is number - 1, which writeGroup relies on.
const WriteGroup Groups[WriteGroupCount] = {
    {1, {"Remote", 26}, "CheckBox4", SlowTickUs, PhoneCodes},
    {2, {"Remote", 27}, "CheckBox1", FastTickUs, BasicCodes},
    {3, {"Remote", 28}, "CheckBox2", FastTickUs, TimeCodes},
    {4, {"Remote", 29}, "CheckBox7", FastTickUs, SystemCodes},
    {5, {"Remote", 34}, "CheckBox8", FastTickUs, LiftCodes},
    {6, {"Remote", 42}, "CheckBox3", FastTickUs, HandsFreeCodes},
    {7, {"Remote", 46}, "CheckBox6", FastTickUs, OptionCodes},
};

// A first telephone number this long goes without its closing "B".
constexpr int LongFirstNumber = 16;

QString keyName(const char16_t *key) {
  return QString::fromUtf16(key);
}

// Returns empty so callers can treat an empty value as the refusal; why gets "key: reason".
QByteArray refuse(QString *why, const WriteCode &c, const QString &reason) {
  if (why)
    *why = QStringLiteral("%1: %2").arg(keyName(c.key), reason);
  return {};
}

QString stripBlanks(const QString &text) {
  QString out = text;
  out.remove(u' ');
  return out;
}

// Every character a DTMF symbol; "B" too only when allowed.
bool allSymbols(const QString &text, bool allowB) {
  // Characters above 127 are rejected before the narrowing to char, so a wide character cannot
  // pass as an ASCII one.
  for (QChar c : text) {
    if (c.unicode() > 127 || !isDtmfSymbol(char(c.unicode())) || (!allowB && c == u'B'))
      return false;
  }
  return true;
}

QByteArray flagSymbol(const ParameterSet &p, const char16_t *key) {
  return p.flag(key) ? "1" : "0";
}

} // namespace

const WriteGroup &writeGroup(int group) {
  Q_ASSERT(group >= 1 && group <= WriteGroupCount);
  return Groups[group - 1];
}

// Example: "12*P" gives "12" + "**" + "*0" = "12***0". Both "R" and "F" become "*#", which reads
// back as "R".
QByteArray phoneSymbols(const QString &number) {
  QByteArray out;
  for (QChar c : number) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || u == u'#')
      out.append(char(u));
    else if (u == u'*')
      out.append("**");
    else if (u == u'R' || u == u'F')
      out.append("*#");
    else if (u == u'P')
      out.append("*0");
  }
  return out;
}

// Choice-based rules are range-checked against the catalogue's choices first. x is computed for
// every rule but used only by Number, TwoDigits and TenAsZero.
QByteArray writeValueSymbols(const WriteGroup &g, int slot, const ParameterSet &p, QString *why) {
  const WriteCode &c = g.codes[size_t(slot)];
  const ParamDef *d = findParam(c.key);
  Q_ASSERT(d);
  const int i = p.value(c.key);
  const bool indexed = c.value == V::Digit || c.value == V::Number || c.value == V::TwoDigits ||
                       c.value == V::TenAsZero || c.value == V::CallDuration || c.value == V::ValueText ||
                       c.value == V::Prolong;
  if (indexed && (i < 0 || i >= d->values.size()))
    return refuse(why, c, QStringLiteral("nothing selected"));
  const int x = c.base + c.step * i;
  switch (c.value) {
  case V::Digit:
    return QByteArray::number(i);
  case V::Flag:
    return flagSymbol(p, c.key);
  case V::Number:
    return QByteArray::number(x);
  // Example for "4*" with base 10: i=5 sends "15". For "58" with base 4: i=0 sends "04".
  case V::TwoDigits:
    if (x < 0 || x > 99)
      return refuse(why, c, QStringLiteral("%1 does not fit two digits").arg(x));
    return QByteArray::number(x).rightJustified(2, '0');
  // For "501" with base 2: i=8 gives 10 and sends "0", while i=9 gives 11 and is refused.
  case V::TenAsZero:
    if (x > 10)
      return refuse(why, c, QStringLiteral("%1 does not fit one digit").arg(x));
    return x == 10 ? QByteArray("0") : QByteArray::number(x);
  case V::Prolong:
    return i == 0 ? "*" : "#";
  case V::CallDuration:
    return i <= 9 ? QByteArray::number(i) : (i == 10 ? "*" : "#");
  case V::ValueText: {
    // Sends the catalogue's text for the chosen option, not a stored text.
    const QString text = stripBlanks(d->values.at(i));
    if (!allSymbols(text, true))
      return refuse(why, c, QStringLiteral("'%1' is no DTMF text").arg(text));
    return text.toLatin1();
  }
  case V::TextB: {
    // "B" is refused inside the text because the appended "B" marks its end.
    const QString text = p.text(c.key).trimmed();
    if (!allSymbols(text, false))
      return refuse(why, c, QStringLiteral("'%1' holds a character no DTMF symbol carries").arg(text));
    return text.toLatin1() + "B";
  }
  case V::StarPad: {
    const QString text = p.text(c.key);
    if (!allSymbols(text, true))
      return refuse(why, c, QStringLiteral("'%1' holds a character no DTMF symbol carries").arg(text));
    // Examples: "" sends "*", "5" sends "*5", "12" sends "12", and "123" sends "23".
    return (QByteArray("*") + text.toLatin1()).right(2);
  }
  case V::Stored: {
    const QString text = p.text(c.key);
    if (text.isEmpty()) // the code alone would go, with nothing for the value
      return refuse(why, c, QStringLiteral("empty, nothing to send"));
    if (!allSymbols(text, true))
      return refuse(why, c, QStringLiteral("'%1' holds a character no DTMF symbol carries").arg(text));
    return text.toLatin1();
  }
  case V::AudioMute:
    // Example: both flags on sends "12"; key on and key2 off sends "1".
    return flagSymbol(p, c.key) + (p.flag(c.key2) ? "2" : "");
  // Example: confirming on and number "123" sends "1123B". The length test counts the number's
  // characters, not its symbols.
  case V::Phone: {
    const QString number = p.text(c.key);
    QByteArray out = flagSymbol(p, c.key2) + phoneSymbols(number);
    if (!(slot == 0 && number.size() >= LongFirstNumber))
      out.append('B');
    return out;
  }
  }
  return {};
}

// Example: "4*" with i=5 gives "ATDE4*15\r\n". An empty value gives an empty command, never a bare
// code.
QByteArray writeCommand(const WriteGroup &g, int slot, const ParameterSet &p, QString *why) {
  const QByteArray value = writeValueSymbols(g, slot, p, why);
  if (value.isEmpty())
    return {};
  return "ATDE" + QByteArray(g.codes[size_t(slot)].code) + value + "\r\n";
}

// Stops at the first slot that cannot be encoded.
QString writeScriptRefusal(int group, const ParameterSet &p) {
  const WriteGroup &g = writeGroup(group);
  for (int slot = 0; slot < int(g.codes.size()); ++slot) {
    QString why;
    if (writeValueSymbols(g, slot, p, &why).isEmpty())
      return why;
  }
  return {};
}

// Every command expects "OK", the answer onLine waits for. An unencodable slot still fills its
// place with an empty command.
int loadWriteScript(ScriptTable &t, int group, const ParameterSet &p) {
  const WriteGroup &g = writeGroup(group);
  const int n = int(g.codes.size());
  for (int slot = 0; slot < n; ++slot)
    t.set(slot, writeCommand(g, slot, p), "OK");
  t.set(n, ScriptEnd, ScriptEnd);
  return n;
}

// ---------------------------------------------------------------- heard commands

namespace {

// Accepts one to three digits, so toInt always succeeds.
std::optional<int> decimal(const QByteArray &s) {
  if (s.isEmpty() || s.size() > 3)
    return std::nullopt;
  for (char c : s)
    if (c < '0' || c > '9')
      return std::nullopt;
  return s.toInt();
}

bool setIndex(ParameterSet &p, const char16_t *key, int i) {
  const ParamDef *d = findParam(key);
  if (i < 0 || i >= d->values.size())
    return false;
  p.setValue(key, i);
  return true;
}

bool setFlagSymbol(ParameterSet &p, const char16_t *key, char s) {
  if (s != '0' && s != '1')
    return false;
  p.setFlag(key, s == '1');
  return true;
}

// i from base + step * i.
bool setFromNumber(ParameterSet &p, const WriteCode &c, std::optional<int> x) {
  // Inverts x = base + step * i. For "507" (base 16, step -1), x=13 gives i=3. For base 10, x=9
  // gives i=-1, which setIndex rejects.
  if (!x || (*x - c.base) % c.step != 0)
    return false;
  return setIndex(p, c.key, (*x - c.base) / c.step);
}

// Reverses phoneSymbols: a "*" must pair with "*", "#" or "0", so a lone trailing "*" is rejected.
std::optional<QString> numberFromSymbols(const QByteArray &s) {
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '*') {
      if (!((c >= '0' && c <= '9') || c == '#'))
        return std::nullopt;
      out += QLatin1Char(c);
      continue;
    }
    if (++i >= s.size())
      return std::nullopt;
    switch (s[i]) {
    case '*':
      out += u'*';
      break;
    case '#':
      out += u'R';
      break;
    case '0':
      out += u'P';
      break;
    default:
      return std::nullopt;
    }
  }
  return out;
}

// Decodes v by the code's rule into p. It returns false on any symbol the rule cannot produce.
bool applyValue(const WriteCode &c, const QByteArray &v, ParameterSet &p) {
  const ParamDef *d = findParam(c.key);
  switch (c.value) {
  case V::Digit:
    return v.size() == 1 && setIndex(p, c.key, v[0] - '0');
  case V::Flag:
    return v.size() == 1 && setFlagSymbol(p, c.key, v[0]);
  case V::Number:
    return setFromNumber(p, c, decimal(v));
  case V::TwoDigits:
    return v.size() == 2 && setFromNumber(p, c, decimal(v));
  case V::TenAsZero:
    // "0" reads as 10, the reverse of the encoding.
    return v.size() == 1 && setFromNumber(p, c, v == "0" ? std::optional<int>(10) : decimal(v));
  case V::Prolong:
    return (v == "*" || v == "#") && setIndex(p, c.key, v == "*" ? 0 : 1);
  case V::CallDuration:
    if (v == "*" || v == "#")
      return setIndex(p, c.key, v == "*" ? 10 : 11);
    return v.size() == 1 && setIndex(p, c.key, v[0] - '0');
  case V::ValueText:
    for (int i = 0; i < d->values.size(); ++i)
      if (stripBlanks(d->values.at(i)).toLatin1() == v)
        return setIndex(p, c.key, i);
    return false;
  case V::TextB:
    if (!v.endsWith('B'))
      return false;
    p.setText(c.key, QString::fromLatin1(v.chopped(1)));
    return true;
  case V::StarPad:
    if (v.size() > 2)
      return false;
    // A lone "*" reads back as an empty text, matching StarPad's encoding of "".
    p.setText(c.key, v == "*" ? QString() : QString::fromLatin1(v));
    return true;
  case V::Stored:
    p.setText(c.key, QString::fromLatin1(v));
    return true;
  case V::AudioMute:
    if (v.isEmpty() || v.size() > 2 || (v.size() == 2 && v[1] != '2'))
      return false;
    if (!setFlagSymbol(p, c.key, v[0]))
      return false;
    p.setFlag(c.key2, v.size() == 2);
    return true;
  case V::Phone: {
    if (v.isEmpty())
      return false;
    // The first symbol is the confirming flag. The closing "B" is optional, so a long first number
    // sent without it still reads.
    QByteArray symbols = v.mid(1); // after the flag, up to the closing "B"
    if (symbols.endsWith('B'))
      symbols.chop(1);
    const std::optional<QString> number = numberFromSymbols(symbols);
    if (!number || !setFlagSymbol(p, c.key2, v[0]))
      return false;
    p.setText(c.key, *number);
    return true;
  }
  }
  return false;
}

} // namespace

// Keeps the longest code the symbols start with, so a shorter code that is a prefix of a longer
// one cannot win.
bool applyWriteSequence(const QByteArray &symbols, ParameterSet &p) {
  const WriteCode *best = nullptr;
  for (const WriteGroup &g : Groups)
    for (const WriteCode &c : g.codes)
      if (symbols.startsWith(c.code) && (!best || qstrlen(c.code) > qstrlen(best->code)))
        best = &c;
  // No tone carries another character, and the communicator's memory takes
  // only what its block can hold.
  if (!best || !allSymbols(QString::fromLatin1(symbols), true))
    return false;
  // Decoding works on a copy because Phone and AudioMute set more than one key, and a later step
  // can still fail. p changes only when all checks pass.
  ParameterSet changed = p;
  if (!applyValue(*best, symbols.mid(qstrlen(best->code)), changed))
    return false;
  // Text values must also pass textRefusal, the block-size check on stored text.
  if (findParam(best->key)->kind == ParamKind::Text &&
      !textRefusal(best->key, changed.text(best->key)).isEmpty())
    return false;
  p = changed;
  return true;
}

} // namespace tolmaset
