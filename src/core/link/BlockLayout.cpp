// The interpreter of the block layouts: buildEntry/buildHeld write an
// element of a frame, decodeEntry/decodeHeld read it back, each with one
// case per codec.

#include "link/BlockLayout.h"

#include "link/Converters.h"
#include "link/Encoders.h"

namespace tolmaset {

namespace {

// Stores the reason only when a pointer is given and always returns false, so callers can return
// its result directly.
bool refuse(QString *why, const QString &reason) {
  if (why)
    *why = reason;
  return false;
}

// ---------------------------------------------------------------- held values

// Where HeldValues keeps the text of a held value (the held bit is a number).
struct HeldText {
  HeldValue value;
  QString HeldValues::*text;
};
// Each held value that keeps its text in HeldValues has one entry; heldMember() searches this
// list.
constexpr HeldText heldTexts[] = {
    {HeldValue::ServiceHours, &HeldValues::serviceHours}, {HeldValue::Resets, &HeldValues::resets},
    {HeldValue::Firmware, &HeldValues::firmware},         {HeldValue::Serial, &HeldValues::serial},
    {HeldValue::LastCall, &HeldValues::lastCall},         {HeldValue::PrelastCall, &HeldValues::prelastCall},
};

// A held value missing from heldTexts stops the program through qFatal, so every HeldValue used in
// a layout must be listed.
QString HeldValues::*heldMember(HeldValue v) {
  for (const HeldText &t : heldTexts)
    if (t.value == v)
      return t.text;
  qFatal("block layout: held value %d has no text", int(v));
}

// A held number as shown, and back. "No value shown" and anything that is
// not a whole non-negative number count 0; the serial number is shown with
// five digits, the firmware version as "3.8".
int heldNumber(HeldValue v, const QString &text) {
  if (v == HeldValue::Firmware)
    return versionNumber(text);
  bool ok = false;
  const uint n = text.trimmed().toUInt(&ok);
  // Numbers above 0x7FFFFFFF would not fit an int, so they count 0 like text that is not a number;
  // " 42 " gives 42.
  return ok && n <= 0x7FFFFFFF ? int(n) : 0;
}

QString shownNumber(HeldValue v, int n) {
  if (v == HeldValue::Firmware)
    return versionText(n);
  if (v == HeldValue::Serial)
    return serialNumberText(n);
  return QString::number(n);
}

// ---------------------------------------------------------------- building

// The int elements of a numeric codec for a number.
void putNumber(Codec codec, int n, TxFrame &f, int e) {
  // HoursDays stores the remainder and then the quotient by 24, and Word stores the high byte and
  // then the low byte. For example, 50 hours give 2 and 2, and a Word of 300 gives 1 and 44. Other
  // codecs use one element.
  switch (codec) {
  case Codec::HoursDays:
    f[e] = n % 24;
    f[e + 1] = n / 24;
    break;
  case Codec::Word:
    f[e] = n / 256;
    f[e + 1] = n % 256;
    break;
  default:
    f[e] = n;
    break;
  }
}

// The first pair with the value wins; a value in no pair gets the map's otherwise code.
int mappedCode(const ValueMap &map, int value) {
  for (const CodePair &c : map.pairs)
    if (c.value == value)
      return c.code;
  return map.otherwise;
}

// Filter time with its unit: minutes have bit 7 set. No time in minutes
// goes out as 255 (erased), which reads back as that, not as seconds.
int filterCode(int index, int unit) {
  // For example, index 3 in minutes gives 132 and in seconds gives 4; decodeEntry maps 132 back to
  // index 3 in minutes.
  if (unit >= 1)
    return index >= 0 ? index + 129 : 255;
  return index + 1;
}

// Aud4, Att2 and Att3 are bits 0, 1 and 2. With Att3 set, delay 1 adds 8 and delay 2 adds 24,
// minus the Aud4 bit. Aud4 and Att3 with delay 2 give 1 + 4 + 24 - 1 = 28.
int audioMuteCode(const ParameterSet &p) {
  const int aud4 = p.flag(u"Aud4") ? 1 : 0;
  int code = aud4 + 2 * (p.flag(u"Att2") ? 1 : 0) + 4 * (p.flag(u"Att3") ? 1 : 0);
  if (p.flag(u"Att3")) {
    // A delay option replaces the Aud4 bit, so the byte never carries both.
    const int delay = p.value(u"Att4");
    if (delay == 1 || delay == 2)
      code += (delay == 1 ? 8 : 24) - aud4;
  }
  return code;
}

// Each text codec is encoded from e.first by its encoder; any other codec returns false and leaves
// why unset.
bool putText(const Element &e, const QString &text, bool confirming, TxFrame &f, QString *why) {
  switch (e.rule.codec) {
  case Codec::Codes:
    return TextToCodes(text, e.width(), f, e.first, why);
  case Codec::Pairs:
    return TextToPackedPairs(text, e.width(), f, e.first, why);
  case Codec::ConfirmPairs:
    return ConfirmCodeToPairs(text, f, e.first, why);
  case Codec::Phone:
    return PhoneNumberToCodes(text, confirming, f, e.first, why);
  default:
    return false;
  }
}

// An entry's element; false (why says why) when its text cannot be stored.
bool buildEntry(const Element &e, const ParameterSet &p, TxFrame &f, QString *why) {
  const Rule &r = e.rule;
  // The confirming flag is read from the rule's with key, and only when the rule has one.
  if (holdsText(e))
    return putText(e, p.text(r.key), r.with && p.flag(r.with), f, why);
  // Non-text codecs write the single element e.first. Bits starts from 0 and adds each field's
  // mask when its flag is set; a field without a key multiplies its mask by the held service
  // repeat value instead.
  int &v = f[e.first];
  switch (r.codec) {
  case Codec::Index:
    v = p.value(r.key) + r.a;
    break;
  case Codec::Stepped:
    v = r.a * p.value(r.key) + r.b;
    break;
  case Codec::Multiple:
    v = (p.value(r.key) + 1) * r.a;
    break;
  case Codec::TwoStep: {
    const int i = p.value(r.key);
    // Index 0 gives 0 and index i gives 2i - 1; index 3 gives 5, which decodeEntry turns back into
    // (5 + 1) / 2 = 3.
    v = i == 0 ? 0 : 2 * i - 1;
    break;
  }
  case Codec::CallDuration:
    v = CallDurationCode(p.value(r.key));
    break;
  case Codec::Flag:
    v = p.flag(r.key) ? 1 : 0;
    break;
  case Codec::Option:
    v = p.value(r.key);
    break;
  case Codec::Mapped:
    v = mappedCode(*r.map, p.value(r.key));
    break;
  case Codec::Filter:
    v = filterCode(p.value(r.key), p.value(r.with));
    break;
  case Codec::Bits:
    v = 0;
    for (const BitField &b : r.bits)
      v += b.mask * (b.key ? (p.flag(b.key) ? 1 : 0) : p.held().serviceRepeatActive);
    break;
  case Codec::AudioMute:
    v = audioMuteCode(p);
    break;
  default:
    break;
  }
  return true;
}

bool buildHeld(const Element &e, const HeldValues &h, TxFrame &f, QString *why) {
  // Pairs keep the text as packed digit pairs and put their own wording before the encoder's
  // reason; other codecs store the number the text shows.
  const QString text = h.*heldMember(e.rule.held);
  if (e.rule.codec == Codec::Pairs) {
    QString reason;
    if (!TextToPackedPairs(text, e.width(), f, e.first, &reason))
      return refuse(why, QStringLiteral("the last call numbers cannot be stored: %1").arg(reason));
    return true;
  }
  putNumber(e.rule.codec, heldNumber(e.rule.held, text), f, e.first);
  return true;
}

// ---------------------------------------------------------------- decoding

// Byte n (1-based) of a block whose length has been checked.
struct Block {
  // Keeps a reference to the block, so it must not outlive it; n is 1-based, like the layout's
  // element indices.
  const QByteArray &data;
  int operator()(int n) const { return quint8(data.at(n - 1)); }
};

int numberIn(Codec codec, Block b, int e) {
  switch (codec) {
  case Codec::HoursDays:
    return b(e + 1) * 24 + b(e);
  case Codec::Word:
    return b(e) * 256 + b(e + 1);
  default:
    return b(e);
  }
}

// An index outside the value list leaves nothing selected.
void setIndex(ParameterSet &p, const char16_t *key, int index) {
  // With four values in the list, an index of 4 or of -2 stores -1.
  p.setValue(key, index >= 0 && index < paramByKey(key).values.size() ? index : -1);
}

QString codesIn(Block b, int first, int count) {
  QString s;
  for (int i = 0; i < count; ++i)
    s += DigitCodeToChar(b(first + i));
  return s;
}

QString pairsIn(Block b, int first, int count) {
  QString s;
  for (int i = 0; i < count; ++i)
    s += PackedDigitPair(b(first + i));
  return s;
}

// Csc1: four nibbles through the digit-code table, up to the first that gives nothing.
QString confirmCodeIn(int lo, int hi) {
  // The low byte's low nibble comes first, so lo 0x21 and hi 0x43 give the nibbles 1, 2, 3 and 4
  // in that order.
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

void decodeAudioMute(ParameterSet &p, int v) {
  // A code found in no row leaves all four entries as they were.
  for (const AudioMuteRow &row : audioMuteTable()) {
    if (row.code != v)
      continue;
    p.setFlag(u"Aud4", row.aud4);
    p.setFlag(u"Att2", row.att2);
    p.setFlag(u"Att3", row.att3);
    p.setValue(u"Att4", row.att4);
    return;
  }
}

QString textIn(const Element &e, Block b) {
  switch (e.rule.codec) {
  case Codec::Codes:
    return codesIn(b, e.first, e.width());
  case Codec::Pairs:
    return pairsIn(b, e.first, e.width());
  case Codec::ConfirmPairs:
    return confirmCodeIn(b(e.first), b(e.first + 1));
  case Codec::Phone:
    // The lead: the first character in the low nibble (Confirming in bit 7).
    return LeadDigit(b(e.first)) + codesIn(b, e.first + 1, e.width() - 1);
  default:
    return {};
  }
}

void decodeEntry(const Element &e, Block b, ParameterSet &p) {
  const Rule &r = e.rule;
  const int v = b(e.first);
  if (holdsText(e)) {
    // Bit 7 of the lead byte holds the confirming flag, so a byte above 127 sets it.
    if (r.codec == Codec::Phone)
      p.setFlag(r.with, v > 127);
    p.setText(r.key, textIn(e, b));
    return;
  }
  switch (r.codec) {
  case Codec::Index:
    setIndex(p, r.key, v - r.a);
    break;
  case Codec::Stepped:
    // With a = 2 and b = 1, byte 7 gives (7 - 1) / 2 = 3, the index that building turns back into
    // 2 * 3 + 1 = 7.
    setIndex(p, r.key, (v - r.b) / r.a); // C++ division truncates like the device does
    break;
  case Codec::Multiple:
    setIndex(p, r.key, v / r.a - 1);
    break;
  case Codec::TwoStep:
    // Codes above 79 leave the entry unchanged.
    if (v == 0)
      setIndex(p, r.key, 0);
    else if (v <= 79)
      setIndex(p, r.key, (v + 1) / 2);
    break;
  case Codec::CallDuration:
    // 0 and 1 stay as they are, 2 to 17 give (v + 1) / 2 (17 gives 9), 18 to 29 give 10 and 30 to
    // 60 give 11; above 60 nothing is set.
    if (v <= 1)
      setIndex(p, r.key, v);
    else if (v <= 17)
      setIndex(p, r.key, (v + 1) / 2);
    else if (v <= 29)
      setIndex(p, r.key, 10);
    else if (v <= 60)
      setIndex(p, r.key, 11);
    break;
  case Codec::Flag:
    // Only 0 and 1 are taken; any other byte leaves the flag unchanged.
    if (v == 0 || v == 1)
      p.setFlag(r.key, v == 1);
    break;
  case Codec::Option:
    // Bytes above r.a are ignored.
    if (v >= 0 && v <= r.a)
      p.setValue(r.key, v);
    break;
  case Codec::Mapped:
    // Every matching pair is applied, so the last one wins; no match leaves the value unchanged.
    for (const CodePair &c : r.map->pairs)
      if (c.code == v)
        p.setValue(r.key, c.value);
    break;
  case Codec::Filter:
    // Up to 128 seconds, from 129 on minutes.
    setIndex(p, r.key, v <= 128 ? v - 1 : v - 129);
    // The unit follows the same 128 boundary: 0 for seconds, 1 for minutes.
    p.setValue(r.with, v <= 128 ? 0 : 1);
    break;
  case Codec::Bits:
    for (const BitField &f : r.bits) {
      if (f.key)
        p.setFlag(f.key, v & f.mask);
      else
        p.setServiceRepeatActive(v & f.mask ? 1 : 0);
    }
    break;
  case Codec::AudioMute:
    decodeAudioMute(p, v);
    break;
  default:
    break;
  }
}

void decodeHeld(const Element &e, Block b, HeldValues &h) {
  const HeldValue v = e.rule.held;
  // Pairs come back as packed digit text; numbers are shown the way heldNumber() reads them.
  if (e.rule.codec == Codec::Pairs)
    h.*heldMember(v) = pairsIn(b, e.first, e.width());
  else
    h.*heldMember(v) = shownNumber(v, numberIn(e.rule.codec, b, e.first));
}

} // namespace

bool holdsText(const Element &e) {
  switch (e.rule.codec) {
  case Codec::Codes:
  case Codec::Pairs:
  case Codec::ConfirmPairs:
  case Codec::Phone:
    // Text codecs count as text only for entries; a held Pairs element goes through buildHeld()
    // and decodeHeld().
    return e.rule.holds == Holds::Entry;
  default:
    return false;
  }
}

// Starts from an empty frame, and Constant and Check elements fill first to last with r.a. The
// first element that fails resets the frame, so no partial frame remains, and why gets the reason.
bool buildWithLayout(const BlockLayout &layout, const ParameterSet &p, TxFrame &f, QString *why) {
  f = TxFrame();
  for (const Element &e : layout.elements) {
    bool ok = true;
    QString reason;
    switch (e.rule.holds) {
    case Holds::Entry:
      ok = buildEntry(e, p, f, &reason);
      if (!ok)
        reason =
            QStringLiteral("%1: '%2' cannot be stored in the %3 module: %4")
                .arg(QString::fromUtf16(e.rule.key), p.text(e.rule.key), moduleName(layout.module), reason);
      break;
    case Holds::Held:
      ok = buildHeld(e, p.held(), f, &reason);
      break;
    case Holds::Constant:
    case Holds::Check:
      for (int i = e.first; i <= e.last; ++i)
        f[i] = e.rule.a;
      break;
    }
    if (!ok) {
      f = TxFrame();
      return refuse(why, reason);
    }
  }
  return true;
}

BlockError decodeWithLayout(const BlockLayout &layout, const QByteArray &block, ParameterSet &p) {
  // A block of the wrong length resets the parameters to factory defaults and decodes nothing.
  if (block.size() != blockLength(layout.module)) {
    p.ApplyFactoryDefaults();
    if (layout.confirmPrefixFollows)
      p.refreshConfirmPrefix();
    return BlockError::WrongLength;
  }
  const Block b{block};
  BlockError result = BlockError::None;
  for (const Element &e : layout.elements) {
    switch (e.rule.holds) {
    case Holds::Entry:
      decodeEntry(e, b, p);
      break;
    case Holds::Held: {
      // Held values are changed on a copy and stored back through setHeld().
      HeldValues held = p.held();
      decodeHeld(e, b, held);
      p.setHeld(held);
      break;
    }
    case Holds::Constant:
      break;
    case Holds::Check:
      // A failed check applies factory defaults. Without decodeOnAfterBadCheck it returns at once;
      // otherwise decoding goes on over the defaults, and the last failing check's error is
      // returned.
      if (b(e.first) == e.rule.a)
        break;
      p.ApplyFactoryDefaults();
      if (!e.rule.decodeOnAfterBadCheck)
        return e.rule.badCheck;
      result = e.rule.badCheck;
      break;
    }
  }
  // Runs after all elements, so it sees the decoded values; a bad check that returns early skips
  // it.
  if (layout.confirmPrefixFollows)
    p.refreshConfirmPrefix();
  return result;
}

// Encodes the text into a scratch frame as a trial, with confirming taken as false: the result is
// empty when the text can be stored, otherwise the encoder's reason.
QString textRefusalAt(const Element &e, const QString &text) {
  TxFrame scratch;
  QString reason;
  return putText(e, text, false, scratch, &reason) ? QString() : reason;
}

// The first held element for v, or nullptr when the layout has none.
const Element *heldElement(const BlockLayout &layout, HeldValue v) {
  for (const Element &e : layout.elements)
    if (e.rule.holds == Holds::Held && e.rule.held == v)
      return &e;
  return nullptr;
}

int heldNumberIn(const Element &e, const QByteArray &block) {
  // The element ends at byte e.last (1-based), so a shorter block gives 0 instead of being read
  // past its end.
  if (block.size() < e.last)
    return 0;
  return numberIn(e.rule.codec, Block{block}, e.first);
}

void putHeldNumber(const Element &e, int number, QByteArray &block) {
  if (block.size() < e.last)
    return;
  // The number is encoded into a scratch TxFrame with the same element indices, then elements
  // first to last are copied into the 1-based block, keeping each one's low byte.
  TxFrame f;
  putNumber(e.rule.codec, number, f, e.first);
  for (int i = e.first; i <= e.last; ++i)
    block[i - 1] = char(f[i] & 0xFF);
}

} // namespace tolmaset
