#pragma once
// The script table of the remote connection: command texts sent to the
// LineBox and the answer line expected to each, played one step at a time.
// The connect and keep-alive scripts use slots 0 to 12, the remote write's
// code scripts further slots; loading a script overwrites only its slots.

#include "remote/RemoteRules.h"

#include <QByteArray>
#include <array>

namespace tolmaset {

struct ScriptTable {
  static constexpr int Slots = 257;
  std::array<QByteArray, Slots> commands;
  std::array<QByteArray, Slots> answers; // the answer line without its CR LF
  void set(int slot, const QByteArray &command, const QByteArray &answer) {
    commands.at(slot) = command;
    answers.at(slot) = answer;
  }
};

// Steps sent of each script; the slot after the last is loaded, never sent.
inline constexpr int ConnectScriptLength = 12;
inline constexpr int KeepAliveScriptLength = 3;

// Step 0's answer is any line ending in this text.
inline const QByteArray ResetAnswer = QByteArrayLiteral("RESET");

// Dial, select the communicator (parallel number, "B"; it confirms "A"),
// log in with the password, "8A" (it confirms "B"). Number, parallel number
// and password are taken trimmed.
void loadConnectScript(ScriptTable &t, const ConnectFields &f);
// "8A" and the fetch of the confirming "B", in cycles while connected.
void loadKeepAliveScript(ScriptTable &t);

// Hang-up sequence, in order; the answers are not examined.
inline const QByteArray HangUpCommands[] = {
    QByteArrayLiteral("ATDE9\r\n"),
    QByteArrayLiteral("ATDE9\r\n"),
    QByteArrayLiteral("ATH\r\n"),
    QByteArrayLiteral("AT@BASIC\r\n"),
};

} // namespace tolmaset
