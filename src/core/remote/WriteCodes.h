#pragma once
// The DTMF code tables of the remote write. Over the line a parameter is
// written by the symbols "ATDE" + code + value + CR LF: the code names the
// parameter, the value symbols carry its value. Seven groups, each one
// script; the write sends a group's commands in slot order and has each
// confirmed. The same table reads a heard command back into parameters, so
// the simulated communicator applies exactly what the write sends.

#include "params/Catalogue.h"
#include "remote/RemoteScript.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <span>

namespace tolmaset {

class ParameterSet;

// How a value becomes symbols (i: 0-based choice index or option number).
enum class WriteValue {
  Digit,        // i as one decimal digit
  Flag,         // "1" on, "0" off
  Number,       // base + step * i in decimal
  TwoDigits,    // base + step * i with two digits
  TenAsZero,    // base + i in decimal, 10 sent as "0"
  Prolong,      // "*" for option 0, "#" for option 1
  CallDuration, // i for 0..9, "*" for 10, "#" for 11
  TextB,        // the text without surrounding blanks, then "B"
  StarPad,      // the last two characters of "*" + text
  Stored,       // the text as stored
  ValueText,    // the choice's value text without blanks
  AudioMute,    // flag of key, then "2" when key2 is on
  Phone,        // flag of key2 (Confirming), the converted number, "B"
};

struct WriteCode {
  const char *code;
  const char16_t *key;
  WriteValue value;
  int base = 0;
  int step = 1;
  const char16_t *key2 = nullptr;
};

inline constexpr int WriteGroupCount = 7;

struct WriteGroup {
  int number;           // 1..7, the order of writing
  TextKey caption;      // the check box caption
  const char *checkBox; // its object name
  qint64 tickUs;        // Timer1 interval while the group is written
  std::span<const WriteCode> codes;
};

// Group 1..7; asserts on anything else.
const WriteGroup &writeGroup(int group);

// The symbols after the code for the entry's value in p. Empty with why set
// when the value cannot go over the line (nothing selected, a character
// that is no DTMF symbol). slot is the code's slot in its group.
QByteArray writeValueSymbols(const WriteGroup &g, int slot, const ParameterSet &p, QString *why = nullptr);
// "ATDE" + code + value + CR LF; empty with why set as above.
QByteArray writeCommand(const WriteGroup &g, int slot, const ParameterSet &p, QString *why = nullptr);
// Why the group's script cannot be sent (the first value that cannot), or empty.
QString writeScriptRefusal(int group, const ParameterSet &p);
// Fills slots 0..n-1 with the group's commands and their answer "OK", slot n
// with the end marker "Kon"; returns n. A value that cannot be sent leaves
// its command empty (writeScriptRefusal tells beforehand).
int loadWriteScript(ScriptTable &t, int group, const ParameterSet &p);
inline const QByteArray ScriptEnd = QByteArrayLiteral("Kon");

// Telephone number to symbols: digits and "#" unchanged, "*" -> "**",
// "R" and "F" -> "*#", "P" -> "*0"; other characters are dropped.
QByteArray phoneSymbols(const QString &number);

// The communicator's side: the code a heard sequence (the symbols after
// "ATDE") begins with and the value it carries applied to p. False, p
// unchanged, when no code matches, a character is no DTMF symbol, the value
// does not read, or it is a text no block can hold.
bool applyWriteSequence(const QByteArray &symbols, ParameterSet &p);

} // namespace tolmaset
