#pragma once
// Parameter blocks of the communicator modules: decoders of received
// blocks and builders of transmit frames. Both directions follow one
// layout per module; every encoding is the inverse of its decoding.

#include "params/ParameterSet.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace tolmaset {

class LanguageTable;

enum class Module { None, Alarm, Option, Switch, Diriru };
QString moduleName(Module m);            // "Alarm", "Option", "Switch", "Diriru", ""
Module moduleFromName(QStringView name); // any letter case ("alarm" too); None when unknown
int blockLength(Module m);               // 256, 23, 8; 0 for the others
int frameLength(Module m);               // elements sent: 255, 23, 8; 0 for the others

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

void BuildAlarmFrame(const ParameterSet &p, TxFrame &f);
void BuildOptionFrame(const ParameterSet &p, TxFrame &f);
void BuildSwitchFrame(const ParameterSet &p, TxFrame &f);
// The module's builder into f (elements it does not write keep their
// contents); false for a module without a parameter block.
bool buildFrame(Module m, const ParameterSet &p, TxFrame &f);
// Builds the module's frame into a fresh TxFrame and returns the bytes sent.
QByteArray buildFrameBytes(Module m, const ParameterSet &p);
// The whole memory image the frame stands for (blockLength bytes; for the
// Alarm this includes element 256, built as 0 and never sent).
QByteArray buildBlockBytes(Module m, const ParameterSet &p);

// What a decoder reports to its caller instead of showing it.
enum class BlockError { None, WrongLength, Eeprom, InternalMemory };
// The message text for the error in the current language ("" for None).
QString blockErrorText(BlockError e, const LanguageTable &texts);

BlockError ReadAlarmBlock(const QByteArray &reply, ParameterSet &p);
BlockError ReadOptionBlock(const QByteArray &reply, ParameterSet &p);
BlockError ReadSwitchBlock(const QByteArray &reply, ParameterSet &p);
// Dispatches on the module; a module without a parameter block (Diriru,
// None) decodes nothing, leaves p as it was and reports WrongLength.
BlockError readBlock(Module m, const QByteArray &reply, ParameterSet &p);

} // namespace tolmaset
