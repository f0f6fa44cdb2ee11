#include "link/Blocks.h"

#include "link/Converters.h"
#include "link/Encoders.h"
#include "texts/LanguageTable.h"

#include <vector>

namespace tolmaset {

// ---------------------------------------------------------------- modules

QString moduleName(Module m) {
  switch (m) {
  case Module::Alarm:
    return QStringLiteral("Alarm");
  case Module::Option:
    return QStringLiteral("Option");
  case Module::Switch:
    return QStringLiteral("Switch");
  case Module::Diriru:
    return QStringLiteral("Diriru");
  case Module::None:
    break;
  }
  return {};
}

Module moduleFromName(QStringView name) {
  for (Module m : {Module::Alarm, Module::Option, Module::Switch, Module::Diriru}) {
    if (name.compare(moduleName(m), Qt::CaseInsensitive) == 0)
      return m;
  }
  return Module::None;
}

int blockLength(Module m) {
  switch (m) {
  case Module::Alarm:
    return 256;
  case Module::Option:
    return 23;
  case Module::Switch:
    return 8;
  default:
    return 0;
  }
}

int frameLength(Module m) {
  return m == Module::Alarm ? 255 : blockLength(m);
}

QByteArray TxFrame::bytes(int count) const {
  count = qBound(0, count, Capacity);
  QByteArray out(count, '\0');
  for (int i = 1; i <= count; ++i)
    out[i - 1] = char(m_e[i] & 0xFF);
  return out;
}

// ---------------------------------------------------------------- encoders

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

// ---------------------------------------------------------------- text places

namespace {

enum class TextCodec { Codes, Pairs, ConfirmPairs, Phone };

// Where a block holds the text of an entry, and in which form.
struct TextPlace {
  Module module;
  const char16_t *key;
  TextCodec codec;
  int first;                      // first element (byte) number
  int count;                      // elements
  const char16_t *flag = nullptr; // telephone numbers: the Confirming flag
};

constexpr TextPlace textPlaces[] = {
    {Module::Alarm, u"Khg1", TextCodec::Pairs, 3, 1},
    {Module::Alarm, u"Pass", TextCodec::Codes, 4, 4},
    {Module::Alarm, u"Cfk1", TextCodec::Codes, 17, 4},
    {Module::Alarm, u"Cfk2", TextCodec::Codes, 21, 4},
    {Module::Alarm, u"Cfk3", TextCodec::Codes, 25, 4},
    {Module::Alarm, u"Cfk4", TextCodec::Codes, 29, 4},
    {Module::Alarm, u"Oos4", TextCodec::Pairs, 56, 1},
    {Module::Alarm, u"Oio3", TextCodec::Pairs, 57, 1},
    {Module::Alarm, u"Oio6", TextCodec::Pairs, 58, 1},
    {Module::Alarm, u"Oio4", TextCodec::Pairs, 59, 1},
    {Module::Alarm, u"Oio7", TextCodec::Pairs, 60, 1},
    {Module::Alarm, u"Oip6", TextCodec::Pairs, 61, 1},
    {Module::Alarm, u"Oip3", TextCodec::Pairs, 62, 1},
    {Module::Alarm, u"Opqs", TextCodec::Pairs, 63, 1},
    {Module::Alarm, u"Oor4", TextCodec::Pairs, 64, 1},
    {Module::Alarm, u"Csc1", TextCodec::ConfirmPairs, 74, 2},
    {Module::Alarm, u"Oor3", TextCodec::Pairs, 76, 1},
    {Module::Alarm, u"Tci1", TextCodec::Phone, 81, 16, u"Chk1"},
    {Module::Alarm, u"Tci2", TextCodec::Phone, 97, 16, u"Chk2"},
    {Module::Alarm, u"Tci3", TextCodec::Phone, 113, 16, u"Chk3"},
    {Module::Alarm, u"Tci4", TextCodec::Phone, 129, 16, u"Chk4"},
    {Module::Alarm, u"Tci5", TextCodec::Phone, 145, 16, u"Chk5"},
    {Module::Alarm, u"Tci6", TextCodec::Phone, 161, 16, u"Chk6"},
    {Module::Alarm, u"Tci7", TextCodec::Phone, 177, 16, u"Chk7"},
    {Module::Alarm, u"Tci8", TextCodec::Phone, 193, 16, u"Chk8"},
    {Module::Alarm, u"Tci9", TextCodec::Phone, 209, 16, u"Chk9"},
    {Module::Switch, u"Khg1", TextCodec::Codes, 5, 2},
};

bool putText(const TextPlace &t, const QString &text, bool confirming, TxFrame &f, QString *why) {
  switch (t.codec) {
  case TextCodec::Codes:
    return TextToCodes(text, t.count, f, t.first, why);
  case TextCodec::Pairs:
    return TextToPackedPairs(text, t.count, f, t.first, why);
  case TextCodec::ConfirmPairs:
    return ConfirmCodeToPairs(text, f, t.first, why);
  case TextCodec::Phone:
    return PhoneNumberToCodes(text, confirming, f, t.first, why);
  }
  return false;
}

QString cannotStore(const QString &what, const QString &text, Module m, const QString &reason) {
  return QStringLiteral("%1: '%2' cannot be stored in the %3 module: %4")
      .arg(what, text, moduleName(m), reason);
}

// The entry texts of the module's block; false (why names the entry) when one cannot be stored.
bool putTexts(Module m, const ParameterSet &p, TxFrame &f, QString *why) {
  for (const TextPlace &t : textPlaces) {
    if (t.module != m)
      continue;
    const QString text = p.text(t.key);
    QString reason;
    if (!putText(t, text, t.flag && p.flag(t.flag), f, &reason)) {
      f = TxFrame();
      return refuse(why, cannotStore(QString::fromUtf16(t.key), text, m, reason));
    }
  }
  return true;
}

} // namespace

QString textRefusal(QStringView key, const QString &text) {
  QString first;
  for (const TextPlace &t : textPlaces) {
    if (key != QStringView(t.key))
      continue;
    TxFrame scratch;
    QString reason;
    if (putText(t, text, false, scratch, &reason))
      return {};
    if (first.isEmpty())
      first = QStringLiteral("'%1' cannot be stored: %2").arg(text, reason);
  }
  return first;
}

// ---------------------------------------------------------------- builders

namespace {

// A held value as a number; "no value shown" and anything that is not a
// whole non-negative number count 0.
int heldNumber(const QString &text) {
  bool ok = false;
  const uint v = text.trimmed().toUInt(&ok);
  return ok && v <= 0x7FFFFFFF ? int(v) : 0;
}

// The digits of the version text read as one number: "3.8" -> 38, and a
// three-digit version "1.25" -> 125 (taking only the first and the last
// character would send 15 and overwrite the version the device reported).
int firmwareCode(const QString &version) {
  QString digits;
  for (QChar c : version)
    if (c.isDigit())
      digits += c;
  bool ok = false;
  const int v = digits.toInt(&ok);
  return ok && v <= 255 ? v : 0;
}

int bit(const ParameterSet &p, const char16_t *key) {
  return p.flag(key) ? 1 : 0;
}

// Filter time with its unit: minutes have bit 7 set. No time in minutes
// goes out as 255 (erased), which reads back as that, not as seconds.
int filterCode(const ParameterSet &p, const char16_t *time, const char16_t *unit) {
  const int index = p.value(time);
  if (p.value(unit) >= 1)
    return index >= 0 ? index + 129 : 255;
  return index + 1;
}

int twoStepTimeCode(int index) {
  return index == 0 ? 0 : 2 * index - 1;
}

int prolongCode(const ParameterSet &p) {
  return p.value(u"Prol") == 1 ? 12 : 11;
}

} // namespace

bool BuildAlarmFrame(const ParameterSet &p, TxFrame &f, QString *why) {
  f = TxFrame();
  if (!putTexts(Module::Alarm, p, f, why))
    return false;
  const HeldValues &h = p.held;
  QString reason;
  if (!TextToPackedPairs(h.lastCall, CallNumberBytes, f, LastCallElement, &reason) ||
      !TextToPackedPairs(h.prelastCall, CallNumberBytes, f, PrelastCallElement, &reason)) {
    f = TxFrame();
    return refuse(why, QStringLiteral("the last call numbers cannot be stored: %1").arg(reason));
  }
  f[1] = p.value(u"Dial");
  f[2] = prolongCode(p);
  f[8] = p.value(u"Pard") + 10;
  f[9] = bit(p, u"Para");
  f[10] = p.value(u"Park") + 1;
  f[11] = bit(p, u"Aud6");
  const int hours = heldNumber(h.serviceHours);
  f[12] = hours % 24;
  f[13] = hours / 24;
  const int resets = heldNumber(h.resets);
  f[14] = resets / 256;
  f[15] = resets % 256;
  f[16] = 85;
  f[33] = bit(p, u"Aud3");
  f[34] = p.value(u"Aud1");
  f[35] = bit(p, u"Aud2");
  f[36] = CallDurationCode(p.value(u"Tim1"));
  f[37] = p.value(u"Tim5") + 1;
  f[38] = p.value(u"Tim4") + 1;
  f[39] = 2 * p.value(u"Dip8") + 13;
  f[40] = p.value(u"Dip9") + 2;
  f[41] = (p.value(u"Dip0") + 1) * 25;
  f[42] = p.value(u"Dip1") + 4;
  f[43] = p.value(u"Dip2") + 4;
  f[44] = p.value(u"Dip3") + 1;
  f[45] = p.value(u"Dip4") + 1;
  f[46] = p.value(u"Dip5");
  f[47] = p.value(u"Dip6");
  f[48] = p.value(u"Dip7") + 1;
  f[49] = twoStepTimeCode(p.value(u"Tim2"));
  f[50] = twoStepTimeCode(p.value(u"Tim3"));
  f[51] = (p.value(u"Tim7") + 1) * 25;
  f[52] = p.value(u"Tim8") + 10;
  f[53] = p.value(u"Tim9") + 1;
  f[54] = p.value(u"Tim6") + 4;
  f[55] = p.value(u"Opft");
  f[65] = p.value(u"Blck");
  f[66] = p.value(u"Bt22");
  f[67] = p.value(u"Serv");
  f[68] = p.value(u"Tdfs");
  f[69] = p.value(u"Rep1") + 1;
  f[70] = p.value(u"Rep3") + 1;
  f[71] = p.value(u"Rep4") + 1;
  f[72] = p.value(u"Rep2");
  f[73] = p.value(u"Bt11");
  f[77] = p.value(u"Fccc") + 1;
  f[78] = firmwareCode(h.firmware);
  const int serial = heldNumber(h.serial);
  f[79] = serial / 256;
  f[80] = serial % 256;
  f[241] = p.value(u"Ale1");
  f[242] = p.value(u"Ale2");
  f[243] = p.value(u"Ale3");
  f[244] = bit(p, u"Ale5");
  f[245] = bit(p, u"Ale6");
  f[246] = p.value(u"Ale7");
  f[247] = p.value(u"Ale8");
  f[248] = p.value(u"Ale9");
  switch (p.value(u"Ale0")) {
  case 0:
    f[249] = 3;
    break;
  case 1:
    f[249] = 0;
    break;
  case 2:
    f[249] = 2;
    break;
  default:
    f[249] = 255; // nothing selected: a value the decoder leaves the entry alone on
    break;
  }
  f[250] = p.value(u"Ale4");
  f[251] = bit(p, u"Thf1");
  f[252] = p.value(u"Dela");
  f[253] = h.serviceRepeatActive + 128 * bit(p, u"Atau") + 64 * bit(p, u"Attl") + 32 * bit(p, u"Att5");
  int audio = bit(p, u"Aud4") + 2 * bit(p, u"Att2") + 4 * bit(p, u"Att3");
  if (p.flag(u"Att3")) {
    // A delay option replaces the Aud4 bit, so the byte never carries both.
    const int delay = p.value(u"Att4");
    if (delay == 1 || delay == 2)
      audio += (delay == 1 ? 8 : 24) - bit(p, u"Aud4");
  }
  f[254] = audio;
  f[255] = bit(p, u"Aud5");
  f[256] = 0;
  return true;
}

bool BuildOptionFrame(const ParameterSet &p, TxFrame &f, QString *) {
  f = TxFrame();
  f[1] = p.value(u"Oio5");
  f[2] = p.value(u"Oio8");
  f[3] = p.value(u"Oip7");
  f[4] = filterCode(p, u"Oio1", u"Ots1");
  f[5] = filterCode(p, u"Oio2", u"Ots2");
  f[6] = filterCode(p, u"Oip1", u"Ois3");
  f[7] = p.value(u"Oip2") + 1;
  f[8] = p.value(u"Oip4") + 1;
  f[9] = p.value(u"Oip5") + 1;
  f[10] = 0;
  for (int i = 11; i <= 15; ++i)
    f[i] = 255;
  f[16] = 85;
  f[17] = 1;
  f[18] = filterCode(p, u"Oti4", u"Ots4");
  f[19] = filterCode(p, u"Oti5", u"Ots5");
  f[20] = filterCode(p, u"Oti6", u"Ots6");
  f[21] = filterCode(p, u"Oti7", u"Ots7");
  f[22] = filterCode(p, u"Oti8", u"Ots8");
  f[23] = p.value(u"Oot4");
  return true;
}

bool BuildSwitchFrame(const ParameterSet &p, TxFrame &f, QString *why) {
  f = TxFrame();
  if (!putTexts(Module::Switch, p, f, why))
    return false;
  f[1] = p.value(u"Park");
  f[2] = p.value(u"Pard") + 10;
  f[3] = prolongCode(p);
  f[4] = CallDurationCode(p.value(u"Tim1"));
  f[7] = bit(p, u"Para");
  f[8] = 255;
  return true;
}

bool buildFrame(Module m, const ParameterSet &p, TxFrame &f, QString *why) {
  switch (m) {
  case Module::Alarm:
    return BuildAlarmFrame(p, f, why);
  case Module::Option:
    return BuildOptionFrame(p, f, why);
  case Module::Switch:
    return BuildSwitchFrame(p, f, why);
  default:
    f = TxFrame();
    return refuse(why, QStringLiteral("no parameter block for this module"));
  }
}

QByteArray buildFrameBytes(Module m, const ParameterSet &p, QString *why) {
  TxFrame f;
  return buildFrame(m, p, f, why) ? f.bytes(frameLength(m)) : QByteArray();
}

QByteArray buildBlockBytes(Module m, const ParameterSet &p, QString *why) {
  TxFrame f;
  return buildFrame(m, p, f, why) ? f.bytes(blockLength(m)) : QByteArray();
}

// ---------------------------------------------------------------- decoders

QString blockErrorText(BlockError e, const LanguageTable &texts) {
  const QString crlf = QStringLiteral("\r\n");
  switch (e) {
  case BlockError::WrongLength:
    return texts.message(51) + crlf + texts.message(52);
  case BlockError::Eeprom:
    return texts.message(49) + crlf + texts.message(50);
  case BlockError::InternalMemory:
    return QStringLiteral("Internal memory error!");
  case BlockError::None:
    break;
  }
  return {};
}

namespace {

// Byte n (1-based) of a block whose length has been checked.
struct Block {
  const QByteArray &data;
  int operator()(int n) const { return quint8(data.at(n - 1)); }
};

// An index outside the value list leaves nothing selected.
void setIndex(ParameterSet &p, const char16_t *key, int index) {
  const ParamDef *d = findParam(key);
  Q_ASSERT(d);
  p.setValue(key, index >= 0 && index < d->values.size() ? index : -1);
}

// 0 off, 1 on, anything else leaves the flag as it is.
void setFlagByte(ParameterSet &p, const char16_t *key, int v) {
  if (v == 0 || v == 1)
    p.setFlag(key, v == 1);
}

// Options whose stored value is their number, 0..last; others leave it.
void setOptionUpTo(ParameterSet &p, const char16_t *key, int v, int last) {
  if (v >= 0 && v <= last)
    p.setValue(key, v);
}

void setProlong(ParameterSet &p, int v) {
  if (v == 11 || v == 12)
    p.setValue(u"Prol", v - 11);
}

void setCallDuration(ParameterSet &p, int v) {
  if (v <= 1)
    setIndex(p, u"Tim1", v);
  else if (v <= 17)
    setIndex(p, u"Tim1", (v + 1) / 2);
  else if (v <= 29)
    setIndex(p, u"Tim1", 10);
  else if (v <= 60)
    setIndex(p, u"Tim1", 11);
}

void setTwoStepTime(ParameterSet &p, const char16_t *key, int v) {
  if (v == 0)
    setIndex(p, key, 0);
  else if (v <= 79)
    setIndex(p, key, (v + 1) / 2);
}

QString codes(Block b, int first, int count) {
  QString s;
  for (int i = 0; i < count; ++i)
    s += DigitCodeToChar(b(first + i));
  return s;
}

QString pairs(Block b, int first, int count) {
  QString s;
  for (int i = 0; i < count; ++i)
    s += PackedDigitPair(b(first + i));
  return s;
}

// Filter time with unit: up to 128 seconds, from 129 on minutes.
void setFilter(ParameterSet &p, const char16_t *time, const char16_t *unit, int v) {
  if (v <= 128) {
    setIndex(p, time, v - 1);
    p.setValue(unit, 0);
  } else {
    setIndex(p, time, v - 129);
    p.setValue(unit, 1);
  }
}

// Csc1: four nibbles through the digit-code table, up to the first that gives nothing.
QString confirmCodeFromPairs(int lo, int hi) {
  const int nibbles[4] = {lo & 0x0F, lo >> 4, hi & 0x0F, hi >> 4};
  QString s;
  for (int n : nibbles) {
    const QString c = codeCharacter(n, CodeUse::Nibble);
    if (c.isEmpty())
      break;
    s += c;
  }
  return s;
}

// The entry texts of the module's block, each the exact inverse of putText.
void readTexts(Module m, Block b, ParameterSet &p) {
  for (const TextPlace &t : textPlaces) {
    if (t.module != m)
      continue;
    switch (t.codec) {
    case TextCodec::Codes:
      p.setText(t.key, codes(b, t.first, t.count));
      break;
    case TextCodec::Pairs:
      p.setText(t.key, pairs(b, t.first, t.count));
      break;
    case TextCodec::ConfirmPairs:
      p.setText(t.key, confirmCodeFromPairs(b(t.first), b(t.first + 1)));
      break;
    case TextCodec::Phone: {
      // The lead: Confirming in bit 7, the first character in the low nibble.
      const int lead = b(t.first);
      p.setFlag(t.flag, lead > 127);
      p.setText(t.key, LeadDigit(lead) + codes(b, t.first + 1, t.count - 1));
      break;
    }
    }
  }
}

void setAudioByte(ParameterSet &p, int v) {
  bool aud4 = false, att2 = false, att3 = false;
  int att4 = 0;
  if (v >= 0 && v <= 7) {
    aud4 = v & 1;
    att2 = v & 2;
    att3 = v & 4;
  } else if (v == 12 || v == 14 || v == 28 || v == 30) {
    att2 = v & 2;
    att3 = true;
    att4 = v >= 28 ? 2 : 1;
  } else {
    return;
  }
  p.setFlag(u"Aud4", aud4);
  p.setFlag(u"Att2", att2);
  p.setFlag(u"Att3", att3);
  p.setValue(u"Att4", att4);
}

} // namespace

BlockError ReadAlarmBlock(const QByteArray &reply, ParameterSet &p) {
  if (reply.size() != blockLength(Module::Alarm)) {
    p.ApplyFactoryDefaults();
    p.refreshConfirmPrefix();
    return BlockError::WrongLength;
  }
  const Block b{reply};
  HeldValues &h = p.held;

  setOptionUpTo(p, u"Dial", b(1), 1);
  setProlong(p, b(2));
  setIndex(p, u"Pard", b(8) - 10);
  setFlagByte(p, u"Para", b(9));
  setIndex(p, u"Park", b(10) - 1);
  setFlagByte(p, u"Aud6", b(11));
  h.serviceHours = QString::number(b(13) * 24 + b(12));
  h.resets = QString::number(b(14) * 256 + b(15));
  if (b(16) != 85) {
    p.ApplyFactoryDefaults();
    return BlockError::Eeprom;
  }
  // Texts before the check byte would be overwritten by the defaults anyway.
  readTexts(Module::Alarm, b, p);
  setFlagByte(p, u"Aud3", b(33));
  setIndex(p, u"Aud1", b(34));
  setFlagByte(p, u"Aud2", b(35));
  setCallDuration(p, b(36));
  setIndex(p, u"Tim5", b(37) - 1);
  setIndex(p, u"Tim4", b(38) - 1);
  setIndex(p, u"Dip8", (b(39) - 13) / 2); // C++ division truncates like the device does
  setIndex(p, u"Dip9", b(40) - 2);
  setIndex(p, u"Dip0", b(41) / 25 - 1);
  setIndex(p, u"Dip1", b(42) - 4);
  setIndex(p, u"Dip2", b(43) - 4);
  setIndex(p, u"Dip3", b(44) - 1);
  setIndex(p, u"Dip4", b(45) - 1);
  setIndex(p, u"Dip5", b(46));
  setIndex(p, u"Dip6", b(47));
  setIndex(p, u"Dip7", b(48) - 1);
  setTwoStepTime(p, u"Tim2", b(49));
  setTwoStepTime(p, u"Tim3", b(50));
  setIndex(p, u"Tim7", b(51) / 25 - 1);
  setIndex(p, u"Tim8", b(52) - 10);
  setIndex(p, u"Tim9", b(53) - 1);
  setIndex(p, u"Tim6", b(54) - 4);
  setOptionUpTo(p, u"Opft", b(55), 7);
  setOptionUpTo(p, u"Blck", b(65), 4);
  setOptionUpTo(p, u"Bt22", b(66), 1);
  setOptionUpTo(p, u"Serv", b(67), 2);
  setIndex(p, u"Tdfs", b(68));
  setIndex(p, u"Rep1", b(69) - 1);
  setIndex(p, u"Rep3", b(70) - 1);
  setIndex(p, u"Rep4", b(71) - 1);
  setIndex(p, u"Rep2", b(72));
  setOptionUpTo(p, u"Bt11", b(73), 1);
  setIndex(p, u"Fccc", b(77) - 1);
  const QString d = ByteToDecimal(b(78));
  h.firmware = d.left(1) + QLatin1Char('.') + d.mid(1);
  h.serial = (QStringLiteral("000000") + QString::number(b(79) * 256 + b(80))).right(5);
  h.lastCall = pairs(b, LastCallElement, CallNumberBytes);
  h.prelastCall = pairs(b, PrelastCallElement, CallNumberBytes);
  setIndex(p, u"Ale1", b(241));
  setIndex(p, u"Ale2", b(242));
  setIndex(p, u"Ale3", b(243));
  setFlagByte(p, u"Ale5", b(244));
  setFlagByte(p, u"Ale6", b(245));
  setIndex(p, u"Ale7", b(246));
  setIndex(p, u"Ale8", b(247));
  setIndex(p, u"Ale9", b(248));
  switch (b(249)) {
  case 3:
    p.setValue(u"Ale0", 0);
    break;
  case 0:
    p.setValue(u"Ale0", 1);
    break;
  case 2:
    p.setValue(u"Ale0", 2);
    break;
  default:
    break;
  }
  setIndex(p, u"Ale4", b(250));
  setFlagByte(p, u"Thf1", b(251));
  setIndex(p, u"Dela", b(252));
  const int bits = b(253);
  p.setFlag(u"Atau", bits & 0x80);
  p.setFlag(u"Attl", bits & 0x40);
  p.setFlag(u"Att5", bits & 0x20);
  h.serviceRepeatActive = bits & 0x01 ? 1 : 0;
  setAudioByte(p, b(254));
  setFlagByte(p, u"Aud5", b(255));
  p.refreshConfirmPrefix();
  return BlockError::None;
}

BlockError ReadOptionBlock(const QByteArray &reply, ParameterSet &p) {
  if (reply.size() != blockLength(Module::Option)) {
    p.ApplyFactoryDefaults();
    return BlockError::WrongLength;
  }
  const Block b{reply};
  BlockError result = BlockError::None;
  setIndex(p, u"Oio5", b(1));
  setIndex(p, u"Oio8", b(2));
  setIndex(p, u"Oip7", b(3));
  setFilter(p, u"Oio1", u"Ots1", b(4));
  setFilter(p, u"Oio2", u"Ots2", b(5));
  setFilter(p, u"Oip1", u"Ois3", b(6));
  setIndex(p, u"Oip2", b(7) - 1);
  setIndex(p, u"Oip4", b(8) - 1);
  setIndex(p, u"Oip5", b(9) - 1);
  if (b(16) != 85) {
    // The module still sends its extra inputs; they land on top of the defaults.
    p.ApplyFactoryDefaults();
    result = BlockError::InternalMemory;
  }
  setFilter(p, u"Oti4", u"Ots4", b(18));
  setFilter(p, u"Oti5", u"Ots5", b(19));
  setFilter(p, u"Oti6", u"Ots6", b(20));
  setFilter(p, u"Oti7", u"Ots7", b(21));
  setFilter(p, u"Oti8", u"Ots8", b(22));
  setIndex(p, u"Oot4", b(23));
  return result;
}

BlockError ReadSwitchBlock(const QByteArray &reply, ParameterSet &p) {
  if (reply.size() != blockLength(Module::Switch)) {
    p.ApplyFactoryDefaults();
    return BlockError::WrongLength;
  }
  const Block b{reply};
  setIndex(p, u"Park", b(1));
  setIndex(p, u"Pard", b(2) - 10);
  setProlong(p, b(3));
  setCallDuration(p, b(4));
  readTexts(Module::Switch, b, p);
  setFlagByte(p, u"Para", b(7));
  return BlockError::None;
}

BlockError readBlock(Module m, const QByteArray &reply, ParameterSet &p) {
  switch (m) {
  case Module::Alarm:
    return ReadAlarmBlock(reply, p);
  case Module::Option:
    return ReadOptionBlock(reply, p);
  case Module::Switch:
    return ReadSwitchBlock(reply, p);
  default:
    return BlockError::WrongLength; // no parameter block: nothing decoded, p untouched
  }
}

} // namespace tolmaset
