/*
 * Decides which typed characters a text field keeps, what is corrected or flagged when a field is
 * left, and whether a value given in stored form may be applied. filterKey handles keystrokes.
 * checkOnExit computes a correction as a pure result, and leaveField writes that result back into
 * a ParameterSet. setStoredValue runs the same typing filter and the code and password rules, then
 * asks textRefusal whether the block can hold the text, and writes only if every check passes.
 * Mirror entries are first resolved through effective(), so each rule applies to the entry they
 * repeat.
 */
#include "params/FieldRules.h"

#include "link/Blocks.h"

namespace tolmaset {

namespace {

// Language texts of section Message used by the exit rules.
constexpr int MsgCodeLength = 16;     // "Code must be long 2 digit or blank"
constexpr int MsgInputFormat = 17;    // "Input format"
constexpr int MsgPasswordLength = 18; // "Password must be long 4 digit"
constexpr int MsgPassword = 19;       // "Password"

bool isAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Telephone keys pass unchanged. Lowercase p, r and f become uppercase, H or h becomes '*', and K
// or k becomes '#', so typing "k" inserts "#". Any other character is discarded.
std::optional<QChar> phoneKey(QChar c) {
  if (isAsciiDigit(c) || c == Backspace || c == u'*' || c == u'#' || c == u'P' || c == u'R' || c == u'F')
    return c;
  switch (c.unicode()) {
  case 'p':
    return QChar(u'P');
  case 'r':
    return QChar(u'R');
  case 'f':
    return QChar(u'F');
  case 'H':
  case 'h':
    return QChar(u'*');
  case 'K':
  case 'k':
    return QChar(u'#');
  default:
    return std::nullopt;
  }
}

// A Mirror entry has no rules of its own, so kind, rule and key are taken from the entry it
// repeats.
const ParamDef &effective(const ParamDef &d) {
  return d.kind == ParamKind::Mirror ? paramByKey(d.mirrorOf) : d;
}

// The text with every character dropped that the entry's block cannot
// store where it stands, and cut where the block has no more room.
QString storablePart(const ParamDef &d, const QString &text) {
  // If the block accepts the whole text, it is returned as given.
  if (textRefusal(d.key, text).isEmpty())
    return text;
  QString kept;
  // Greedy scan: each character is kept only while the kept prefix plus that character is still
  // accepted. A refused character is skipped without ending the scan, so later ones may still be
  // kept. Blanks are always dropped on this path.
  for (QChar c : text) {
    if (!c.isSpace() && textRefusal(d.key, kept + c).isEmpty())
      kept += c;
  }
  return kept;
}

// A whole decimal number without blanks, sign only for negatives.
std::optional<int> strictInt(const QString &s) {
  // The nine-character limit keeps the number within int range before toInt. A lone "-" fails the
  // check below, and "-5" passes as -5, leaving callers to reject negatives.
  if (s.isEmpty() || s.size() > 9)
    return std::nullopt;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (!isAsciiDigit(s[i]) && !(i == 0 && s[i] == u'-' && s.size() > 1))
      return std::nullopt;
  }
  return s.toInt();
}

} // namespace

std::optional<QChar> filterKey(const ParamDef &d, QChar typed) {
  if (d.kind != ParamKind::Text)
    return std::nullopt;
  switch (d.rule) {
  case TextRule::Digits:
  case TextRule::Password:
    // Password takes the same keys as Digits; its length of 4 is checked only when the field is
    // left.
    if (isAsciiDigit(typed) || typed == Backspace)
      return typed;
    return std::nullopt;
  case TextRule::Code:
    if (isAsciiDigit(typed) || typed == u'*' || typed == Backspace)
      return typed;
    return std::nullopt;
  case TextRule::ResetCode:
    if (isAsciiDigit(typed) || typed == u'*' || typed == u'#' || typed == Backspace)
      return typed;
    return std::nullopt;
  case TextRule::Phone:
    return phoneKey(typed);
  case TextRule::None:
    break;
  }
  // TextRule::None lets every character through unchanged.
  return typed;
}

bool applyCodeRule(QString *code) {
  QString t = code->trimmed();
  // The text is trimmed first, so " 5* " becomes "*5". A code of three or more characters, or an
  // empty one, is stored trimmed and otherwise unchanged; length limits are enforced elsewhere.
  if (t.size() == 1)
    return false;
  if (t.size() == 2) {
    if (t[1] == u'*')
      t = QStringLiteral("*") + t[0];
    if (t == QLatin1String("**"))
      t.clear();
  }
  *code = t;
  return true;
}

ExitCheck checkOnExit(const ParamDef &def, int index, const QString &text) {
  const ParamDef &d = effective(def);
  // r starts as the input, so changed is set only when a rule actually corrected something.
  ExitCheck r;
  r.value = index;
  r.text = text;
  switch (d.kind) {
  case ParamKind::Choice:
    // Fccc skips the fallback rule entirely; leaving it only requests a refresh of the confirm
    // prefix.
    if (d.key == QLatin1String("Fccc")) {
      r.refreshConfirmPrefix = true;
      break;
    }
    // An index out of range, or one pointing at a blank list text, falls back when the entry has a
    // fallback. For example, index -1 with fallback 0 gives value 0 with changed and keepFocus
    // set. With fallback -1 the value stays as given.
    if ((index < 0 || index >= d.values.size() || d.values[index].trimmed().isEmpty()) && d.fallback >= 0) {
      r.value = d.fallback;
      r.changed = true;
      r.keepFocus = true;
    }
    break;
  case ParamKind::Text:
    // Typing cannot bring in a text the block cannot store; anything else
    // that did is cut down to what can be stored, and the field keeps the focus.
    if (const QString storable = storablePart(d, text); storable != text) {
      r.text = storable;
      r.changed = true;
      r.keepFocus = true;
    }
    // This check runs on the already cut text. "12 " trims to 2 characters, so the field keeps the
    // focus with message 18 while changed stays false.
    if (d.rule == TextRule::Password) {
      if (r.text.trimmed().size() != 4) {
        r.keepFocus = true;
        r.messageKey = MsgPasswordLength;
        r.captionKey = MsgPassword;
        r.icon = MessageIcon::Exclamation;
      }
    } else if (d.rule == TextRule::Code) {
      // The rule runs on a copy because applyCodeRule leaves its argument untouched on failure.
      // Only a successful correction that alters the text, such as "5*" to "*5", marks changed.
      QString t = r.text;
      if (!applyCodeRule(&t)) {
        r.keepFocus = true;
        r.messageKey = MsgCodeLength;
        r.captionKey = MsgInputFormat;
        r.icon = MessageIcon::Information;
      } else if (t != r.text) {
        r.text = t;
        r.changed = true;
      }
    }
    break;
  case ParamKind::Option:
  case ParamKind::Flag:
  case ParamKind::Placeholder:
  case ParamKind::Mirror:
    break;
  }
  return r;
}

ExitCheck leaveField(ParameterSet &p, QStringView key) {
  const ParamDef &d = effective(paramByKey(key));
  const bool isText = d.kind == ParamKind::Text;
  // Text entries pass index 0 and their text, and other entries pass their value and an empty
  // text, so checkOnExit sees only the argument its kind uses. p is written only when a correction
  // was made.
  ExitCheck r = checkOnExit(d, isText ? 0 : p.value(d.key), isText ? p.text(d.key) : QString());
  if (r.changed) {
    if (isText)
      p.setText(d.key, r.text);
    else
      p.setValue(d.key, r.value);
  }
  if (r.refreshConfirmPrefix)
    p.refreshConfirmPrefix();
  return r;
}

QString setStoredValue(ParameterSet &p, const QString &key, const QString &value) {
  const ParamDef *found = findParam(key);
  if (!found)
    return QStringLiteral("%1: unknown parameter key").arg(key);
  const ParamDef &d = effective(*found);
  // Every refusal returns before any write, so p is untouched on failure. Success returns an empty
  // string.
  const auto refuse = [&](const QString &why) { return QStringLiteral("%1: %2").arg(key, why); };

  switch (d.kind) {
  case ParamKind::Placeholder:
    return refuse(QStringLiteral("this record holds no value"));
  case ParamKind::Flag: {
    // Only the exact strings "0" and "1" are accepted; " 1" or "true" are refused.
    if (value != QLatin1String("0") && value != QLatin1String("1"))
      return refuse(QStringLiteral("'%1' is not a flag value (0 or 1)").arg(value));
    p.setValue(d.key, value == QLatin1String("1") ? 1 : 0);
    return {};
  }
  case ParamKind::Option:
  case ParamKind::Choice: {
    const std::optional<int> n = strictInt(value);
    const QString what =
        d.kind == ParamKind::Option ? QStringLiteral("option number") : QStringLiteral("index");
    // A list of 3 values accepts "0" to "2"; "3" gives "'3' is not an index from 0 to 2".
    if (!n || *n < 0 || *n >= d.values.size())
      return refuse(
          QStringLiteral("'%1' is not an %2 from 0 to %3").arg(value, what).arg(d.values.size() - 1));
    p.setValue(d.key, *n);
    // Setting Fccc needs the same prefix refresh that leaveField performs.
    if (d.key == QLatin1String("Fccc"))
      p.refreshConfirmPrefix();
    return {};
  }
  case ParamKind::Text:
    break;
  case ParamKind::Mirror:
    return refuse(QStringLiteral("repeats another entry"));
  }

  QString text;
  for (QChar c : value) {
    // Backspace is refused here even though filterKey passes it, since a stored value holds no
    // editing keys. Letters are still translated, so "0h1" becomes "0*1" for a Phone entry.
    const std::optional<QChar> k = c == Backspace ? std::nullopt : filterKey(d, c);
    if (!k)
      return refuse(QStringLiteral("character '%1' is not allowed in '%2'").arg(c).arg(value));
    text += *k;
  }
  // Translation maps one character to one character, so the length checked equals the length
  // given.
  if (text.size() > d.maxLength)
    return refuse(QStringLiteral("'%1' is longer than %2 characters").arg(value).arg(d.maxLength));
  if (d.rule == TextRule::Password && text.size() != 4)
    return refuse(QStringLiteral("the password must be exactly 4 digits"));
  // applyCodeRule may rewrite the text, for example "5*" to "*5", before the block check, so the
  // corrected form is what gets checked and stored.
  if (d.rule == TextRule::Code && !applyCodeRule(&text))
    return refuse(QStringLiteral("a code must be 2 characters or blank"));
  if (const QString why = textRefusal(d.key, text); !why.isEmpty())
    return refuse(why);
  p.setText(d.key, text);
  return {};
}

} // namespace tolmaset
