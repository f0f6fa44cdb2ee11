#pragma once
// What a parameter field accepts while typing and what is checked and
// corrected when it is left. Pure functions: the pages, the quick panel and
// `tolmaset-cli set` all use the same rules.

#include "params/ParameterSet.h"

#include <QChar>
#include <QString>
#include <optional>

namespace tolmaset {

inline constexpr QChar Backspace{0x08};

// The character to insert for a typed one (telephone letters translated:
// p/r/f -> P/R/F, H/h -> "*", K/k -> "#"), or nothing when it is discarded.
// Backspace passes for every text field; list, flag and option fields take
// no typed character at all.
std::optional<QChar> filterKey(const ParamDef &d, QChar typed);

enum class MessageIcon { None, Information, Exclamation };

// Outcome of leaving a field.
struct ExitCheck {
  bool changed = false;   // value or text below differs from what was given
  int value = 0;          // corrected choice index (list fields)
  QString text;           // corrected text (text fields)
  bool keepFocus = false; // the field keeps the focus so the user corrects it
  int messageKey = 0;     // language text of the message (section Message), 0 = no message
  int captionKey = 0;     // language text of the message box caption (section Message)
  MessageIcon icon = MessageIcon::None;
  bool refreshConfirmPrefix = false; // Fccc: refresh instead of the choice rule
  bool hasMessage() const { return messageKey != 0; }
};

// The exit rule of the field for its current value (index for lists, text
// for text fields); the other argument is ignored. A text the entry's block
// cannot store is first cut down to what it can (see textRefusal).
ExitCheck checkOnExit(const ParamDef &d, int index, const QString &text);

// Applies the exit rule of the entry to p (correction and, for Fccc, the
// prefix refresh) and returns what the view has to show.
ExitCheck leaveField(ParameterSet &p, QStringView key);

// The code rule alone: "5*" -> "*5", "**" -> "", blanks trimmed; returns
// false (and leaves *code alone) for a code of one character.
bool applyCodeRule(QString *code);

// Checks a value given in its stored form (option number, flag 0/1, choice
// index, text) and applies it to p. Texts must pass the typing filter
// character by character (telephone letters are translated), the code rule
// (with its correction), the password rule (exactly 4 digits) and the
// maximum length, and a block must be able to store them whole. Returns an
// empty text on success, else the reason, naming the key; p is then unchanged.
QString setStoredValue(ParameterSet &p, const QString &key, const QString &value);

} // namespace tolmaset
