#pragma once
// What the connect dialog accepts for the call and when it lets the user
// connect. The dialog filters typed keys with these rules; the CLI checks
// whole texts with the same rules before anything is sent.

#include <QChar>
#include <QString>
#include <optional>

namespace tolmaset {

// The fields of a call through the LineBox.
struct ConnectFields {
  QString number;       // telephone number as typed (the script uses it trimmed)
  QString password;     // communicator password, 4 digits
  QString parallel;     // number of a communicator in parallel connection, 1 digit or empty
  bool gsm = false;     // the call goes through a GSM gateway: longer waits
  bool addHash = false; // "#" after the dialled number
};

inline constexpr int NumberMaxLength = 16;
inline constexpr int PasswordMaxLength = 4;
inline constexpr int ParallelMaxLength = 1;

// Telephone number key filter: digits, "*", "#", P and R pass (p, r become
// upper case), H/h become "*", K/k become "#", backspace passes; nothing for
// a discarded key.
std::optional<QChar> filterNumberKey(QChar typed);
// Password and parallel number key filter: digits and backspace.
std::optional<QChar> filterDigitKey(QChar typed);

// "Connect" is enabled exactly when the trimmed number is not empty and the
// trimmed password has 4 characters; the parallel number may stay empty.
bool connectEnabled(const QString &number, const QString &password);

// Checks whole texts as if typed into the dialog: every character must pass
// its key filter (number letters are translated in place) and the lengths
// must fit the fields. Returns an empty text when the call may start, else
// the reason.
QString checkConnectFields(ConnectFields &fields);

} // namespace tolmaset
