/*
 * Implements the connect dialog's key filters and a whole-text check built on them.
 * checkConnectFields passes each number character through filterNumberKey, so H, K, p and r are
 * translated as a typed key would be. It passes the password and parallel texts through
 * filterDigitKey. It writes the translated number back only when every field passes.
 */
#include "remote/RemoteRules.h"

namespace tolmaset {

namespace {
// Backspace must pass the key filters so the dialog can delete, but checkConnectFields refuses any
// whole text that contains it.
constexpr QChar Backspace{0x08};
}

std::optional<QChar> filterNumberKey(QChar typed) {
  const char16_t c = typed.unicode();
  if ((c >= u'0' && c <= u'9') || c == u'*' || c == u'#' || c == u'P' || c == u'R' || typed == Backspace)
    return typed;
  switch (c) {
  case u'p':
    return QChar(u'P');
  case u'r':
    return QChar(u'R');
  case u'H':
  case u'h':
    return QChar(u'*');
  case u'K':
  case u'k':
    return QChar(u'#');
  default:
    return std::nullopt;
  }
}

std::optional<QChar> filterDigitKey(QChar typed) {
  const char16_t c = typed.unicode();
  if ((c >= u'0' && c <= u'9') || typed == Backspace)
    return typed;
  return std::nullopt;
}

bool connectEnabled(const QString &number, const QString &password) {
  return !number.trimmed().isEmpty() && password.trimmed().size() == PasswordMaxLength;
}

QString checkConnectFields(ConnectFields &fields) {
  QString number;
  for (QChar c : fields.number) {
    const std::optional<QChar> kept = filterNumberKey(c);
    // A refused character stops the check at once; otherwise letters are translated, so "12h4"
    // becomes "12*4".
    if (!kept || *kept == Backspace)
      return QStringLiteral("the telephone number holds '%1'; it takes digits, *, #, P and R "
                            "(H for *, K for #)")
          .arg(c);
    number += *kept;
  }
  if (number.isEmpty())
    return QStringLiteral("the telephone number is empty");
  if (number.size() > NumberMaxLength)
    return QStringLiteral("the telephone number has more than %1 characters").arg(NumberMaxLength);
  const auto digitsOnly = [](const QString &text) {
    for (QChar c : text)
      if (!filterDigitKey(c) || c == Backspace)
        return false;
    return true;
  };
  if (!digitsOnly(fields.password) || fields.password.size() != PasswordMaxLength)
    return QStringLiteral("the password must be %1 digits").arg(PasswordMaxLength);
  if (!digitsOnly(fields.parallel) || fields.parallel.size() > ParallelMaxLength)
    return QStringLiteral("the parallel number must be one digit or empty");
  // The number is stored only after every check has passed, so a refused call leaves the fields as
  // typed.
  fields.number = number;
  return QString();
}

} // namespace tolmaset
