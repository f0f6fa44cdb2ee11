// The layouts of the three parameter blocks, one row per element in byte
// order. Reading a row: the byte (or the first and last byte), then what the
// bytes hold and how (the codecs are described at Codec in BlockLayout.h).
// A frame is the block as a write sends it; the Alarm's byte 256 is built
// but never sent.

#include "link/BlockLayout.h"

namespace tolmaset {

namespace {

// ---------------------------------------------------------------- rules

// index(key, k): index v - k, stored as index + k.
constexpr Rule index(const char16_t *key, int k = 0) {
  return {.holds = Holds::Entry, .codec = Codec::Index, .key = key, .a = k};
}
// stepped(key, s, b): index trunc((v - b) / s), stored as s * index + b.
constexpr Rule stepped(const char16_t *key, int step, int base) {
  return {.holds = Holds::Entry, .codec = Codec::Stepped, .key = key, .a = step, .b = base};
}
// multiple(key, s): index trunc(v / s) - 1, stored as (index + 1) * s.
constexpr Rule multiple(const char16_t *key, int step) {
  return {.holds = Holds::Entry, .codec = Codec::Multiple, .key = key, .a = step};
}
constexpr Rule twoStep(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::TwoStep, .key = key};
}
constexpr Rule callDuration(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::CallDuration, .key = key};
}
constexpr Rule flag(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::Flag, .key = key};
}
// option(key, last): the option numbers 0..last as they are.
constexpr Rule option(const char16_t *key, int last) {
  return {.holds = Holds::Entry, .codec = Codec::Option, .key = key, .a = last};
}
constexpr Rule mapped(const char16_t *key, const ValueMap &map) {
  return {.holds = Holds::Entry, .codec = Codec::Mapped, .key = key, .map = &map};
}
// filter(time, unit): a filter time with its unit of seconds or minutes.
constexpr Rule filter(const char16_t *time, const char16_t *unit) {
  return {.holds = Holds::Entry, .codec = Codec::Filter, .key = time, .with = unit};
}
constexpr Rule bits(std::span<const BitField> fields) {
  return {.holds = Holds::Entry, .codec = Codec::Bits, .bits = fields};
}
constexpr Rule audioMute() {
  return {.holds = Holds::Entry, .codec = Codec::AudioMute};
}
// Texts, as many characters as the element's bytes hold.
constexpr Rule codes(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::Codes, .key = key};
}
constexpr Rule pairs(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::Pairs, .key = key};
}
constexpr Rule confirmPairs(const char16_t *key) {
  return {.holds = Holds::Entry, .codec = Codec::ConfirmPairs, .key = key};
}
constexpr Rule phone(const char16_t *number, const char16_t *confirming) {
  return {.holds = Holds::Entry, .codec = Codec::Phone, .key = number, .with = confirming};
}
// Values held beside the entries.
constexpr Rule held(HeldValue v, Codec codec) {
  return {.holds = Holds::Held, .codec = codec, .held = v};
}
constexpr Rule constant(int value) {
  return {.holds = Holds::Constant, .codec = Codec::Byte, .a = value};
}
// The check byte; a wrong value restores the factory defaults and reports
// `error`; with goOn the rest of the block still applies on top of them.
constexpr Rule checkByte(int value, BlockError error, bool goOn) {
  return {.holds = Holds::Check,
          .codec = Codec::Byte,
          .a = value,
          .badCheck = error,
          .decodeOnAfterBadCheck = goOn};
}

// ---------------------------------------------------------------- value tables

constexpr CodePair prolongCodePairs[] = {{0, 11}, {1, 12}}; // "*", "#"
constexpr ValueMap prolongCodes{prolongCodePairs, 11};

constexpr CodePair lineLossCodePairs[] = {{0, 3}, {1, 0}, {2, 2}}; // off, 20-50, 45-75
constexpr ValueMap lineLossCodes{lineLossCodePairs, 255}; // nothing selected: a code read back as no change

constexpr BitField statusBits[] = {
    {0x80, u"Atau"},
    {0x40, u"Attl"},
    {0x20, u"Att5"},
    {0x01, nullptr, HeldValue::ServiceRepeat}, // bits 1 to 4 are not used
};

// ---------------------------------------------------------------- Alarm block

constexpr bool GoOn = true, Stop = false;

constexpr Element alarmBlock[] = {
    {1, option(u"Dial", 1)}, // tone, pulse
    {2, mapped(u"Prol", prolongCodes)},
    {3, pairs(u"Khg1")},
    {4, 7, codes(u"Pass")},
    {8, index(u"Pard", 10)},
    {9, flag(u"Para")},
    {10, index(u"Park", 1)},
    {11, flag(u"Aud6")},
    {12, 13, held(HeldValue::ServiceHours, Codec::HoursDays)},
    {14, 15, held(HeldValue::Resets, Codec::Word)},
    {16, checkByte(85, BlockError::Eeprom, Stop)},
    {17, 20, codes(u"Cfk1")},
    {21, 24, codes(u"Cfk2")},
    {25, 28, codes(u"Cfk3")},
    {29, 32, codes(u"Cfk4")},
    {33, flag(u"Aud3")},
    {34, index(u"Aud1")},
    {35, flag(u"Aud2")},
    {36, callDuration(u"Tim1")},
    {37, index(u"Tim5", 1)},
    {38, index(u"Tim4", 1)},
    {39, stepped(u"Dip8", 2, 13)},
    {40, index(u"Dip9", 2)},
    {41, multiple(u"Dip0", 25)},
    {42, index(u"Dip1", 4)},
    {43, index(u"Dip2", 4)},
    {44, index(u"Dip3", 1)},
    {45, index(u"Dip4", 1)},
    {46, index(u"Dip5")},
    {47, index(u"Dip6")},
    {48, index(u"Dip7", 1)},
    {49, twoStep(u"Tim2")},
    {50, twoStep(u"Tim3")},
    {51, multiple(u"Tim7", 25)},
    {52, index(u"Tim8", 10)},
    {53, index(u"Tim9", 1)},
    {54, index(u"Tim6", 4)},
    {55, option(u"Opft", 7)},
    {56, pairs(u"Oos4")},
    {57, pairs(u"Oio3")},
    {58, pairs(u"Oio6")},
    {59, pairs(u"Oio4")},
    {60, pairs(u"Oio7")},
    {61, pairs(u"Oip6")},
    {62, pairs(u"Oip3")},
    {63, pairs(u"Opqs")},
    {64, pairs(u"Oor4")},
    {65, option(u"Blck", 4)},
    {66, option(u"Bt22", 1)},
    {67, option(u"Serv", 2)},
    {68, index(u"Tdfs")},
    {69, index(u"Rep1", 1)},
    {70, index(u"Rep3", 1)},
    {71, index(u"Rep4", 1)},
    {72, index(u"Rep2")},
    {73, option(u"Bt11", 1)},
    {74, 75, confirmPairs(u"Csc1")},
    {76, pairs(u"Oor3")},
    {77, index(u"Fccc", 1)},
    {78, held(HeldValue::Firmware, Codec::Version)},
    {79, 80, held(HeldValue::Serial, Codec::Word)},
    {81, 96, phone(u"Tci1", u"Chk1")},
    {97, 112, phone(u"Tci2", u"Chk2")},
    {113, 128, phone(u"Tci3", u"Chk3")},
    {129, 144, phone(u"Tci4", u"Chk4")},
    {145, 160, phone(u"Tci5", u"Chk5")},
    {161, 176, phone(u"Tci6", u"Chk6")},
    {177, 192, phone(u"Tci7", u"Chk7")},
    {193, 208, phone(u"Tci8", u"Chk8")},
    {209, 224, phone(u"Tci9", u"Chk9")},
    {225, 232, held(HeldValue::LastCall, Codec::Pairs)},
    {233, 240, held(HeldValue::PrelastCall, Codec::Pairs)},
    {241, index(u"Ale1")},
    {242, index(u"Ale2")},
    {243, index(u"Ale3")},
    {244, flag(u"Ale5")},
    {245, flag(u"Ale6")},
    {246, index(u"Ale7")},
    {247, index(u"Ale8")},
    {248, index(u"Ale9")},
    {249, mapped(u"Ale0", lineLossCodes)},
    {250, index(u"Ale4")},
    {251, flag(u"Thf1")},
    {252, index(u"Dela")},
    {253, bits(statusBits)},
    {254, audioMute()},
    {255, flag(u"Aud5")},
    {256, constant(0)}, // not used, never sent
};

// ---------------------------------------------------------------- Option block

constexpr Element optionBlock[] = {
    {1, index(u"Oio5")},
    {2, index(u"Oio8")},
    {3, index(u"Oip7")},
    {4, filter(u"Oio1", u"Ots1")},
    {5, filter(u"Oio2", u"Ots2")},
    {6, filter(u"Oip1", u"Ois3")},
    {7, index(u"Oip2", 1)},
    {8, index(u"Oip4", 1)},
    {9, index(u"Oip5", 1)},
    {10, constant(0)},
    {11, 15, constant(255)},
    {16, checkByte(85, BlockError::InternalMemory, GoOn)},
    {17, constant(1)},
    {18, filter(u"Oti4", u"Ots4")},
    {19, filter(u"Oti5", u"Ots5")},
    {20, filter(u"Oti6", u"Ots6")},
    {21, filter(u"Oti7", u"Ots7")},
    {22, filter(u"Oti8", u"Ots8")},
    {23, index(u"Oot4")},
};

// ---------------------------------------------------------------- Switch block

constexpr Element switchBlock[] = {
    {1, index(u"Park")}, // not v - 1 as in the Alarm block
    {2, index(u"Pard", 10)},
    {3, mapped(u"Prol", prolongCodes)},
    {4, callDuration(u"Tim1")},
    {5, 6, codes(u"Khg1")}, // two whole-byte codes, not one packed byte as in the Alarm block
    {7, flag(u"Para")},
    {8, constant(255)},
};

// The audio mute byte: Aud4, Att2 and Att3 in bits 0 to 2; a microphone
// delay (Att4) takes the place of Aud4 and only counts with Att3 on.
constexpr AudioMuteRow audioMuteRows[] = {
    // code  Aud4   Att2   Att3   Att4
    {0, false, false, false, 0}, {1, true, false, false, 0},  {2, false, true, false, 0},
    {3, true, true, false, 0},   {4, false, false, true, 0},  {5, true, false, true, 0},
    {6, false, true, true, 0},   {7, true, true, true, 0},    {12, false, false, true, 1},
    {14, false, true, true, 1},  {28, false, false, true, 2}, {30, false, true, true, 2},
};

// The element of the Alarm block that holds a held value.
constexpr const Element *alarmHeld(HeldValue v) {
  for (const Element &e : alarmBlock)
    if (e.rule.holds == Holds::Held && e.rule.held == v)
      return &e;
  return nullptr;
}

constexpr ElementRun callNumbersRun() {
  const Element *last = alarmHeld(HeldValue::LastCall);
  const Element *prelast = alarmHeld(HeldValue::PrelastCall);
  return {last->first, prelast->last - last->first + 1};
}
// A write copies both numbers as one run of bytes.
static_assert(alarmHeld(HeldValue::PrelastCall)->first == alarmHeld(HeldValue::LastCall)->last + 1);

} // namespace

const BlockLayout AlarmLayout{Module::Alarm, alarmBlock, true};
const BlockLayout OptionLayout{Module::Option, optionBlock, false};
const BlockLayout SwitchLayout{Module::Switch, switchBlock, false};
constexpr ElementRun AlarmCallNumbers = callNumbersRun();

std::span<const AudioMuteRow> audioMuteTable() {
  return audioMuteRows;
}

} // namespace tolmaset
