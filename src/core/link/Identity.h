#pragma once
// The communicator's answer to "V": 13 bytes of tags and values naming the
// connected module, its firmware, serial number, resets, lift-start
// counter and hours since the last service call.

#include "link/Blocks.h"
#include "link/Converters.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

inline constexpr int IdentityReplyLength = 13;

struct IdentityValues {
  Module ModuleType = Module::None;
  QString VersionText;         // "3.8"
  QString SerialNumberText;    // "00258"
  QString ResetsText;          // decimal
  QString CounterText;         // decimal
  QString ServiceIntervalText; // hours, decimal
  bool NewFirmware = false;    // basic module reports version 38 or more
  bool IdentityFresh = false;  // set by ParseIdentity, cleared by every information tick
  Module LastLoggedModule = Module::None;
};

// Decodes reply into values (clears resets, serial, version and service
// interval first; the counter keeps its value). Never reads past the 13th
// byte: a tag at the last position has no value and is ignored, and so is
// a "C" without both of its value bytes. Returns the module named by the
// reply when it differs from the module held before (Module::None when it
// does not), so the caller can log ">>> X connect <<<".
Module ParseIdentity(const QByteArray &reply, IdentityValues &values);

// Log text of a module change: ">>> Alarm connect <<<", ">>> SwitchBoard
// connect <<<", ">>> Option connect <<<", ">>> Diriru connect <<<".
QString moduleConnectLine(Module m);
// Section "Menu" key of the "Communicator" menu caption for the module
// (8, 52, 51, 67; 8 for none).
int communicatorMenuKey(Module m);
// The six identity lines of the communication log, in their order.
QStringList identityLogLines(const IdentityValues &v);

} // namespace tolmaset
