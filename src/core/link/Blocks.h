#pragma once
// Parameter blocks of the communicator modules: decoders of received
// blocks and builders of transmit frames. Both directions read the module's
// declared layout (BlockLayout.h), so every encoding is the inverse of its
// decoding.

#include "link/BlockLayout.h"
#include "link/Modules.h"
#include "params/ParameterSet.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

class LanguageTable;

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

// The message text for a decoder's error in the current language ("" for None).
QString blockErrorText(BlockError e, const LanguageTable &texts);

BlockError ReadAlarmBlock(const QByteArray &reply, ParameterSet &p);
BlockError ReadOptionBlock(const QByteArray &reply, ParameterSet &p);
BlockError ReadSwitchBlock(const QByteArray &reply, ParameterSet &p);
// The module's decoder; a module without a parameter block (Diriru, None)
// decodes nothing, leaves p as it was and reports WrongLength.
BlockError readBlock(Module m, const QByteArray &reply, ParameterSet &p);

} // namespace tolmaset
