#include "link/Blocks.h"

#include "link/Converters.h"
#include "link/Encoders.h"
#include "texts/LanguageTable.h"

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

int characterCode(QChar c, CodeUse use) {
  const char16_t u = c.unicode();
  if (u >= u'1' && u <= u'9')
    return u - u'0';
  switch (u) {
  case u'0':
    return 10;
  case u'*':
    return 11;
  case u'#':
    return 12;
  case u'P':
    return 13;
  case u'R':
    return 14;
  case u'D':
    return use == CodeUse::Packed ? -1 : 0;
  case u'F':
    return use == CodeUse::Phone ? 14 : -1;
  default:
    return -1;
  }
}

namespace {

void put(TxFrame &f, int element, int value) {
  if (element >= 1 && element <= TxFrame::Capacity)
    f[element] = value;
}

// Code of character i (0-based) of text, `missing` when the text is shorter,
// -1 when the character has no code.
int codeAt(const QString &text, int i, CodeUse use, int missing) {
  if (i >= text.size())
    return missing;
  return characterCode(text.at(i), use);
}

// One packed byte from two characters; -1 when either has no code.
int packPair(const QString &text, int first, CodeUse use) {
  const int lo = codeAt(text, first, use, 15);
  const int hi = codeAt(text, first + 1, use, 15);
  if (lo < 0 || hi < 0)
    return -1;
  return lo + 16 * hi;
}

} // namespace

void TextToCodes(const QString &text, int n, TxFrame &f, int e) {
  for (int i = 0; i < n; ++i) {
    const int code = codeAt(text, i, CodeUse::Codes, 255);
    if (code >= 0)
      put(f, e + i, code);
  }
}

void TextToPackedPairs(const QString &text, int n, TxFrame &f, int e) {
  for (int k = 0; k < n; ++k) {
    const int byte = packPair(text, 2 * k, CodeUse::Packed);
    if (byte >= 0)
      put(f, e + k, byte);
  }
}

void PhoneNumberToCodes(const QString &number, bool confirming, TxFrame &f, int e) {
  for (int p = 1; p <= 16; ++p) {
    int code;
    if (number.size() < p)
      code = (p == 1 && !confirming) ? 127 : 255;
    else
      code = characterCode(number.at(p - 1), CodeUse::Phone);
    if (code < 0)
      continue;
    if (p == 1 && !number.isEmpty() && confirming)
      code += 128;
    put(f, e + p - 1, code);
  }
}

void ConfirmCodeToPairs(const QString &text, TxFrame &f, int e) {
  const QString t = text.trimmed();
  for (int k = 0; k < 2; ++k) {
    const int byte = packPair(t, 2 * k, CodeUse::Codes);
    if (byte >= 0)
      put(f, e + k, byte);
  }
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

// Filter time with its unit: minutes have bit 7 set.
int filterCode(const ParameterSet &p, const char16_t *time, const char16_t *unit) {
  return p.value(time) + (p.value(unit) >= 1 ? 129 : 1);
}

int twoStepTimeCode(int index) {
  return index == 0 ? 0 : 2 * index - 1;
}

int prolongCode(const ParameterSet &p) {
  return p.value(u"Prol") == 1 ? 12 : 11;
}

} // namespace

void BuildAlarmFrame(const ParameterSet &p, TxFrame &f) {
  const HeldValues &h = p.held;
  f[1] = p.value(u"Dial");
  f[2] = prolongCode(p);
  TextToPackedPairs(p.text(u"Khg1"), 1, f, 3);
  TextToCodes(p.text(u"Pass"), 4, f, 4);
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
  TextToCodes(p.text(u"Cfk1"), 4, f, 17);
  TextToCodes(p.text(u"Cfk2"), 4, f, 21);
  TextToCodes(p.text(u"Cfk3"), 4, f, 25);
  TextToCodes(p.text(u"Cfk4"), 4, f, 29);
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
  static const char16_t *const pairs56[] = {u"Oos4", u"Oio3", u"Oio6", u"Oio4", u"Oio7",
                                            u"Oip6", u"Oip3", u"Opqs", u"Oor4"};
  for (int i = 0; i < 9; ++i)
    TextToPackedPairs(p.text(pairs56[i]), 1, f, 56 + i);
  f[65] = p.value(u"Blck");
  f[66] = p.value(u"Bt22");
  f[67] = p.value(u"Serv");
  f[68] = p.value(u"Tdfs");
  f[69] = p.value(u"Rep1") + 1;
  f[70] = p.value(u"Rep3") + 1;
  f[71] = p.value(u"Rep4") + 1;
  f[72] = p.value(u"Rep2");
  f[73] = p.value(u"Bt11");
  ConfirmCodeToPairs(p.text(u"Csc1"), f, 74);
  TextToPackedPairs(p.text(u"Oor3"), 1, f, 76);
  f[77] = p.value(u"Fccc") + 1;
  f[78] = firmwareCode(h.firmware);
  const int serial = heldNumber(h.serial);
  f[79] = serial / 256;
  f[80] = serial % 256;
  static const char16_t *const numbers[9][2] = {{u"Tci1", u"Chk1"}, {u"Tci2", u"Chk2"}, {u"Tci3", u"Chk3"},
                                                {u"Tci4", u"Chk4"}, {u"Tci5", u"Chk5"}, {u"Tci6", u"Chk6"},
                                                {u"Tci7", u"Chk7"}, {u"Tci8", u"Chk8"}, {u"Tci9", u"Chk9"}};
  for (int i = 0; i < 9; ++i)
    PhoneNumberToCodes(p.text(numbers[i][0]), p.flag(numbers[i][1]), f, 81 + 16 * i);
  TextToPackedPairs(h.lastCall, 8, f, 225);
  TextToPackedPairs(h.prelastCall, 8, f, 233);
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
    break; // no stored form: the element keeps its contents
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
}

void BuildOptionFrame(const ParameterSet &p, TxFrame &f) {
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
}

void BuildSwitchFrame(const ParameterSet &p, TxFrame &f) {
  f[1] = p.value(u"Park");
  f[2] = p.value(u"Pard") + 10;
  f[3] = prolongCode(p);
  f[4] = CallDurationCode(p.value(u"Tim1"));
  TextToCodes(p.text(u"Khg1"), 2, f, 5);
  f[7] = bit(p, u"Para");
  f[8] = 255;
}

bool buildFrame(Module m, const ParameterSet &p, TxFrame &f) {
  switch (m) {
  case Module::Alarm:
    BuildAlarmFrame(p, f);
    return true;
  case Module::Option:
    BuildOptionFrame(p, f);
    return true;
  case Module::Switch:
    BuildSwitchFrame(p, f);
    return true;
  default:
    return false;
  }
}

QByteArray buildFrameBytes(Module m, const ParameterSet &p) {
  TxFrame f;
  return buildFrame(m, p, f) ? f.bytes(frameLength(m)) : QByteArray();
}

QByteArray buildBlockBytes(Module m, const ParameterSet &p) {
  TxFrame f;
  return buildFrame(m, p, f) ? f.bytes(blockLength(m)) : QByteArray();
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

void setPhoneNumber(ParameterSet &p, Block b, int first, const char16_t *number, const char16_t *confirm) {
  const int lead = b(first);
  p.setFlag(confirm, lead > 127);
  QString s = LeadDigit(lead);
  s += codes(b, first + 1, 15);
  p.setText(number, s);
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
    const QString c = DigitCodeToChar(n);
    if (c.isEmpty())
      break;
    s += c;
  }
  return s;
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
  p.setText(u"Khg1", PackedDigitPair(b(3)));
  p.setText(u"Pass", codes(b, 4, 4));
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
  p.setText(u"Cfk1", codes(b, 17, 4));
  p.setText(u"Cfk2", codes(b, 21, 4));
  p.setText(u"Cfk3", codes(b, 25, 4));
  p.setText(u"Cfk4", codes(b, 29, 4));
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
  static const char16_t *const pairs56[] = {u"Oos4", u"Oio3", u"Oio6", u"Oio4", u"Oio7",
                                            u"Oip6", u"Oip3", u"Opqs", u"Oor4"};
  for (int i = 0; i < 9; ++i)
    p.setText(pairs56[i], PackedDigitPair(b(56 + i)));
  setOptionUpTo(p, u"Blck", b(65), 4);
  setOptionUpTo(p, u"Bt22", b(66), 1);
  setOptionUpTo(p, u"Serv", b(67), 2);
  setIndex(p, u"Tdfs", b(68));
  setIndex(p, u"Rep1", b(69) - 1);
  setIndex(p, u"Rep3", b(70) - 1);
  setIndex(p, u"Rep4", b(71) - 1);
  setIndex(p, u"Rep2", b(72));
  setOptionUpTo(p, u"Bt11", b(73), 1);
  p.setText(u"Csc1", confirmCodeFromPairs(b(74), b(75)));
  p.setText(u"Oor3", PackedDigitPair(b(76)));
  setIndex(p, u"Fccc", b(77) - 1);
  const QString d = ByteToDecimal(b(78));
  h.firmware = d.left(1) + QLatin1Char('.') + d.mid(1);
  h.serial = (QStringLiteral("000000") + QString::number(b(79) * 256 + b(80))).right(5);
  static const char16_t *const numbers[9][2] = {{u"Tci1", u"Chk1"}, {u"Tci2", u"Chk2"}, {u"Tci3", u"Chk3"},
                                                {u"Tci4", u"Chk4"}, {u"Tci5", u"Chk5"}, {u"Tci6", u"Chk6"},
                                                {u"Tci7", u"Chk7"}, {u"Tci8", u"Chk8"}, {u"Tci9", u"Chk9"}};
  for (int i = 0; i < 9; ++i)
    setPhoneNumber(p, b, 81 + 16 * i, numbers[i][0], numbers[i][1]);
  h.lastCall = pairs(b, 225, 8);
  h.prelastCall = pairs(b, 233, 8);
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
  p.setText(u"Khg1", codes(b, 5, 2));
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
