#pragma once
// Declared layouts of the modules' parameter blocks. A layout is a table of
// elements in byte order: where each element stands, what it holds (an entry
// of the ParameterSet, a value held beside the entries, a constant, the check
// byte) and its codec. One interpreter builds the transmit frame from a
// layout and decodes a received block with it, so every encoding is the
// inverse of its decoding by construction. The tables themselves are in
// BlockLayouts.cpp; Blocks.h is the interface the rest of the program uses.

#include "link/Modules.h"
#include "params/ParameterSet.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <span>

namespace tolmaset {

// Signed elements indexed from 1; only the low byte of an element is sent.
class TxFrame {
public:
  static constexpr int Capacity = 284;
  int &operator[](int i) { return m_e.at(i); }
  int operator[](int i) const { return m_e.at(i); }
  // Low bytes of elements 1..count, as they go on the wire.
  QByteArray bytes(int count) const;

private:
  std::array<int, Capacity + 1> m_e{};
};

// What a decoder reports to its caller instead of showing it.
enum class BlockError { None, WrongLength, Eeprom, InternalMemory };

// What an element holds.
enum class Holds {
  Entry,    // an entry of the ParameterSet (key; `with` names a second one)
  Held,     // a value held beside the entries (HeldValues)
  Constant, // the same bytes in every frame; a decoder ignores them
  Check,    // the check byte: written as its value, verified when read
};

enum class HeldValue { None, ServiceHours, Resets, Firmware, Serial, LastCall, PrelastCall, ServiceRepeat };

// How an element's bytes stand for its value. v is a byte, i the choice
// index or option number; "leaves it" means the decoder keeps the value the
// entry had. An index outside the entry's value list reads as no selection.
enum class Codec {
  Byte,         // constants and the check byte: every byte is the value a
  Index,        // i = v - a;  v = i + a
  Stepped,      // i = trunc((v - b) / a);  v = a * i + b
  Multiple,     // i = trunc(v / a) - 1;  v = (i + 1) * a
  TwoStep,      // v = 0: i = 0; 1..79: i = trunc((v + 1) / 2); others leave it.  v = 2i - 1, 0 for i = 0
  CallDuration, // v <= 1: i = v; 2..17: trunc((v + 1) / 2); 18..29: 10; 30..60: 11; others leave it
  Flag,         // 0 off, 1 on, others leave it
  Option,       // option numbers 0..a stand for themselves, others leave it
  Mapped,       // the option or index of the code in `map`; others leave it
  Filter,       // a time with its unit (`with`): v <= 128: i = v - 1 in seconds, else i = v - 129 in minutes
  Bits,         // flags (and one held bit) in the bits of `bits`
  AudioMute,    // Aud4, Att2, Att3, Att4 together, by the audio mute table
  Codes,        // one digit code per byte; 255 past the end of the text
  Pairs,        // two digit codes per byte, low nibble first; 15 past the end
  ConfirmPairs, // up to four characters of the service confirm code in two bytes
  Phone,        // telephone number: the lead nibble with Confirming (`with`) in bit 7, then 15 codes
  HoursDays,    // a count of hours: hours mod 24, then hours div 24
  Word,         // a 16-bit number: high byte, then low byte
  Version,      // the firmware version number: "3.8" is 38
};

// One code of a value map: the option or index `value` is stored as `code`.
struct CodePair {
  int value;
  int code;
};
struct ValueMap {
  std::span<const CodePair> pairs;
  int otherwise; // stored for a value without a code
};

// One bit field of a Bits element: an entry's flag, or the held bit.
struct BitField {
  int mask;
  const char16_t *key = nullptr;
  HeldValue held = HeldValue::None;
};

struct Rule {
  Holds holds = Holds::Constant;
  Codec codec = Codec::Byte;
  const char16_t *key = nullptr;  // Entry
  const char16_t *with = nullptr; // Phone: its Confirming flag; Filter: its unit entry
  HeldValue held = HeldValue::None;
  int a = 0; // the codec's numbers (offset, step, last option, constant)
  int b = 0;
  const ValueMap *map = nullptr;          // Mapped
  std::span<const BitField> bits = {};    // Bits
  BlockError badCheck = BlockError::None; // Check: what a wrong value reports
  bool decodeOnAfterBadCheck = false;     // Check: the rest of the block still applies
};

struct Element {
  int first; // byte (element) number, from 1
  int last;
  Rule rule;
  constexpr Element(int at, Rule r) : first(at), last(at), rule(r) {}
  constexpr Element(int from, int to, Rule r) : first(from), last(to), rule(r) {}
  constexpr int width() const { return last - first + 1; }
};

struct BlockLayout {
  Module module;
  std::span<const Element> elements; // in byte order, every byte of the block once
  bool confirmPrefixFollows;         // decoding ends with the confirm prefix refresh
};

extern const BlockLayout AlarmLayout;
extern const BlockLayout OptionLayout;
extern const BlockLayout SwitchLayout;

// A run of elements: the first (byte number, from 1) and how many.
struct ElementRun {
  int first;
  int count;
};
// Where the Alarm block keeps the last and the pre-last call numbers, which
// the communicator records itself: both together, one after the other, as
// AlarmLayout places them.
extern const ElementRun AlarmCallNumbers;

// The value table of the audio mute byte.
struct AudioMuteRow {
  int code;
  bool aud4, att2, att3;
  int att4;
};
std::span<const AudioMuteRow> audioMuteTable();

// The interpreter.
// Builds the frame of the layout from p into f, from scratch (elements the
// block does not have are 0). False when a text cannot be stored whole;
// why then names it, and f holds no frame.
bool buildWithLayout(const BlockLayout &layout, const ParameterSet &p, TxFrame &f, QString *why);
// Decodes a block of the module's length into p, element by element in
// byte order. A block of another length restores the factory defaults.
BlockError decodeWithLayout(const BlockLayout &layout, const QByteArray &block, ParameterSet &p);
// Why text cannot be the value of the element's entry (empty when it can),
// for an element that holds a text.
QString textRefusalAt(const Element &e, const QString &text);
bool holdsText(const Element &e);

// The element of a layout that holds a held value; nullptr when none does.
const Element *heldElement(const BlockLayout &layout, HeldValue v);
// A numeric held value (hours, resets, serial, version) in a block image:
// what the element's bytes say, and the bytes for a number.
int heldNumberIn(const Element &e, const QByteArray &block);
void putHeldNumber(const Element &e, int number, QByteArray &block);

} // namespace tolmaset
