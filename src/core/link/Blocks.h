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

// The basic module's last and pre-last call numbers: packed pairs the
// communicator records itself, CallNumberBytes each, one after the other.
constexpr int LastCallElement = 225;
constexpr int PrelastCallElement = 233;
constexpr int CallNumberBytes = 8;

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

// The per-module builders: each builds its frame from scratch into f, so
// nothing of an earlier frame survives (elements the block does not have
// are 0). False when a text of the block cannot be stored whole in it; why
// then names the entry, and f holds no frame to send.
bool BuildAlarmFrame(const ParameterSet &p, TxFrame &f, QString *why = nullptr);
bool BuildOptionFrame(const ParameterSet &p, TxFrame &f, QString *why = nullptr);
bool BuildSwitchFrame(const ParameterSet &p, TxFrame &f, QString *why = nullptr);
// The module's builder: the one road to a frame for a write, inspect and
// the simulator. False also for a module without a parameter block.
bool buildFrame(Module m, const ParameterSet &p, TxFrame &f, QString *why = nullptr);
// The bytes sent (frameLength), empty when no frame can be built.
QByteArray buildFrameBytes(Module m, const ParameterSet &p, QString *why = nullptr);
// The whole memory image the frame stands for (blockLength bytes; for the
// Alarm this includes element 256, built as 0 and never sent).
QByteArray buildBlockBytes(Module m, const ParameterSet &p, QString *why = nullptr);

// Why a text cannot be the value of an entry: empty when a block that holds
// the entry can store it whole (as the decoder of that block would read it
// back), else the reason (the caller names the entry).
QString textRefusal(QStringView key, const QString &text);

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
