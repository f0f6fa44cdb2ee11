#include "params/SettingsFile.h"

#include "link/Blocks.h"
#include "texts/CodePage.h"

#include <QFile>
#include <QSaveFile>

namespace tolmaset {

namespace {

constexpr int KeyLengthOffset = 0;
constexpr int KeyTextOffset = 1;
constexpr int KeyCapacity = 16;
constexpr int ValueLengthOffset = 17;
constexpr int ValueTextOffset = 18;
constexpr int ValueCapacity = 32;

QString storedValue(const ParameterSet &p, const ParamDef &d) {
  switch (d.kind) {
  case ParamKind::Text:
    return p.textAt(d.record);
  case ParamKind::Choice:
  case ParamKind::Option:
  case ParamKind::Flag:
  case ParamKind::Mirror:
    return QString::number(p.valueAt(d.record));
  case ParamKind::Placeholder:
    break;
  }
  return {};
}

// Blanks and control characters removed from both ends, as the reader
// has always trimmed values.
QString trimValue(const QString &s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20)
    ++b;
  while (e > b && s[e - 1].unicode() <= 0x20)
    --e;
  return s.mid(b, e - b);
}

// A whole number as the reader accepts it: optional sign and decimal digits.
bool toWholeNumber(const QString &s, int *out) {
  if (s.isEmpty())
    return false;
  qsizetype i = (s[0] == u'-' || s[0] == u'+') ? 1 : 0;
  if (i == s.size())
    return false;
  for (qsizetype j = i; j < s.size(); ++j) {
    if (s[j] < u'0' || s[j] > u'9')
      return false;
  }
  bool ok = false;
  const int v = s.toInt(&ok, 10);
  if (ok)
    *out = v;
  return ok;
}

} // namespace

QByteArray encodeSettings(const ParameterSet &p) {
  QByteArray out;
  out.reserve(SettingsRecordCount * SettingsRecordSize);
  for (const ParamDef &d : catalogue()) {
    QByteArray rec(SettingsRecordSize, '\0');
    const QByteArray key = (d.fileKey + QStringLiteral(": ")).toLatin1();
    rec[KeyLengthOffset] = char(key.size());
    rec.replace(KeyTextOffset, key.size(), key);
    // An untouched value field reads as 31 blanks; record 74 keeps exactly that.
    rec[ValueLengthOffset] = char(31);
    rec.replace(ValueTextOffset, 31, QByteArray(31, ' '));
    if (d.kind != ParamKind::Placeholder) {
      const QByteArray value = toLegacy(storedValue(p, d)).left(ValueCapacity);
      rec[ValueLengthOffset] = char(value.size());
      rec.replace(ValueTextOffset, value.size(), value);
    }
    out += rec;
  }
  return out;
}

bool decodeSettings(const QByteArray &bytes, ParameterSet &p, QString *error) {
  const auto fail = [error](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  // Only whole records count: after record 90 the reader stops at the end of
  // the file, and a cut-off last record is the end of the file like any other.
  const int records = int(qMin<qsizetype>(bytes.size() / SettingsRecordSize, SettingsRecordCount));
  if (records < SettingsMinRecords) {
    if (bytes.size() % SettingsRecordSize != 0)
      return fail(QStringLiteral("The settings file ends inside record %1: its length (%2 bytes) is not a "
                                 "whole number of %3-byte records.")
                      .arg(records + 1)
                      .arg(bytes.size())
                      .arg(SettingsRecordSize));
    return fail(
        QStringLiteral("The file is too short for a settings file: %1 bytes, at least %2 records of %3 "
                       "bytes are needed.")
            .arg(bytes.size())
            .arg(SettingsMinRecords)
            .arg(SettingsRecordSize));
  }

  // Work on a copy and hand it over only when every record was good.
  ParameterSet next = p;
  for (int n = 1; n <= records; ++n) {
    const char *rec = bytes.constData() + qsizetype(n - 1) * SettingsRecordSize;
    const ParamDef &d = paramByRecord(n);
    const auto broken = [&](const QString &why) {
      return fail(QStringLiteral("Record %1 (%2) is broken: %3.").arg(n).arg(d.fileKey, why));
    };
    // Records are applied by position; the key text is never looked at.
    const int valueLength = quint8(rec[ValueLengthOffset]);
    if (valueLength > ValueCapacity)
      return broken(QStringLiteral("value length %1 exceeds %2").arg(valueLength).arg(ValueCapacity));
    static_assert(KeyTextOffset + KeyCapacity == ValueLengthOffset);

    const QString value = trimValue(fromLegacy(QByteArray(rec + ValueTextOffset, valueLength)));
    switch (d.kind) {
    case ParamKind::Placeholder:
      break;
    case ParamKind::Text:
      // A text no block can hold would be sent half; such a file is refused.
      if (const QString why = textRefusal(d.key, value); !why.isEmpty())
        return broken(why);
      next.setTextAt(n, value);
      break;
    case ParamKind::Flag:
      next.setValueAt(n, value == QLatin1String("1") ? 1 : 0);
      break;
    case ParamKind::Option:
      for (int o = 0; o < d.values.size(); ++o) {
        if (value == QString::number(o)) {
          next.setValueAt(n, o);
          break;
        }
      }
      break;
    case ParamKind::Choice:
    case ParamKind::Mirror: {
      int index = 0;
      if (!toWholeNumber(value, &index))
        return broken(QStringLiteral("'%1' is not a whole number").arg(value));
      next.setValueAt(n, index >= 0 && index < d.values.size() ? index : -1);
      break;
    }
    }
  }
  next.refreshConfirmPrefix();
  p = next;
  return true;
}

bool WriteSettingsFile(const QString &path, const ParameterSet &p, QString *error) {
  QSaveFile f(path);
  const QByteArray bytes = encodeSettings(p);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  return true;
}

bool ReadSettingsFile(const QString &path, ParameterSet &p, QString *error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  // Data past the 120th record is never looked at.
  const QByteArray bytes = f.read(qint64(SettingsRecordCount) * SettingsRecordSize);
  if (f.error() != QFileDevice::NoError) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, f.errorString());
    return false;
  }
  QString why;
  if (!decodeSettings(bytes, p, &why)) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
  }
  p.refreshConfirmPrefix();
  return true;
}

} // namespace tolmaset
