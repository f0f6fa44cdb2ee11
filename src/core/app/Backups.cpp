/*
 * Keeps parameter backups as settings files whose names begin with the moment
 * ("yyyy-MM-dd_HH-mm-ss"), then the serial, module and kind. saveBackup makes the folder, picks a
 * name no existing file has, and writes through WriteSettingsFile. After that it prunes:
 * pruneBackups deletes the oldest files matching the backup name pattern until keep remain.
 */
#include "app/Backups.h"

#include "app/ProgramFolder.h"
#include "params/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tolmaset {

static const QRegularExpression &backupNamePattern() {
  static const QRegularExpression re(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_.*_(read|write)(_\\d+)?\\.DOR$"));
  return re;
}

QString backupFolder() {
  return programFolder() + QStringLiteral("backups/");
}

QString backupFileName(const QDateTime &when, const QString &serial, const QString &module, BackupKind kind) {
  QString s = serial.trimmed();
  if (s.isEmpty())
    s = QStringLiteral("00000");
  // Only what is safe in a file name.
  s.replace(QRegularExpression(QStringLiteral("[^0-9A-Za-z]")), QStringLiteral("_"));
  const QString m = module.isEmpty() ? QStringLiteral("Unknown") : module;
  return when.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QLatin1Char('_') + s + QLatin1Char('_') + m +
         (kind == BackupKind::Read ? QStringLiteral("_read") : QStringLiteral("_write")) +
         QStringLiteral(".DOR");
}

QString saveBackup(const ParameterSet &p, const QString &serial, const QString &module, BackupKind kind,
                   QString *error, const QDateTime &when, const QString &folder, int keep) {
  const QString dir = folder.isEmpty() ? backupFolder() : folder;
  if (!QDir().mkpath(dir)) {
    if (error)
      *error = QStringLiteral("cannot create folder %1").arg(dir);
    return QString();
  }
  const QString name = backupFileName(when, serial, module, kind);
  QString path = QDir(dir).filePath(name);
  // A taken name gets a number before ".DOR", counting up from 2: when "…_read.DOR" exists,
  // "…_read_2.DOR" is tried next.
  for (int n = 2; QFileInfo::exists(path); ++n) {
    QString numbered = name;
    numbered.insert(name.size() - 4, QStringLiteral("_%1").arg(n));
    path = QDir(dir).filePath(numbered);
  }
  if (!WriteSettingsFile(path, p, error))
    return QString();
  // Pruning runs only after a successful write, so a failed save deletes nothing.
  pruneBackups(dir, keep);
  return path;
}

void pruneBackups(const QString &folder, int keep) {
  QDir dir(folder);
  QStringList names;
  const QStringList all = dir.entryList(QDir::Files, QDir::Name);
  for (const QString &n : all)
    if (backupNamePattern().match(n).hasMatch())
      names.append(n);
  // Names start with the date and time, so that part gives the age; within
  // one second the number added to a second backup ("_2") does.
  std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
    // The first 19 characters are exactly the "yyyy-MM-dd_HH-mm-ss" part.
    const QString ta = a.left(19), tb = b.left(19);
    if (ta != tb)
      return ta < tb;
    auto num = [](const QString &s) {
      static const QRegularExpression re(QStringLiteral("_(\\d+)\\.DOR$"));
      const auto m = re.match(s);
      // A name without a number counts as 1, so it sorts before its "_2". Numbers compare as
      // integers, so "_10" comes after "_9".
      return m.hasMatch() ? m.captured(1).toInt() : 1;
    };
    const int na = num(a), nb = num(b);
    return na != nb ? na < nb : a < b;
  });
  // The oldest come first, so with 502 matching files and keep 500 the loop removes entries 0 and
  // 1.
  for (int i = 0; i + keep < names.size(); ++i)
    dir.remove(names.at(i));
}

} // namespace tolmaset
