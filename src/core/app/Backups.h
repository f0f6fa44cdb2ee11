#pragma once
// Automatic backups: every completed read and every write keeps the
// parameters as a settings file in backups/ of the program folder, named
// like 2026-12-12_15-04-05_00258_Alarm_read.DOR, so a technician can
// always return to what a communicator held. The newest 500 are kept.

#include "params/ParameterSet.h"

#include <QDateTime>
#include <QString>

namespace tolmaset {

inline constexpr int BackupsKept = 500;

enum class BackupKind { Read, Write };

QString backupFolder(); // programFolder() + "backups/"
// File name for the moment, serial text ("00258"; "00000" when empty),
// module name and kind.
QString backupFileName(const QDateTime &when, const QString &serial, const QString &module, BackupKind kind);

// Saves into folder (backupFolder() when empty), never replacing an
// existing backup (a second one within the same second gets "_2", ...),
// then drops the oldest backups beyond keep. Returns the path, or an empty
// text with error set.
QString saveBackup(const ParameterSet &p, const QString &serial, const QString &module, BackupKind kind,
                   QString *error = nullptr, const QDateTime &when = QDateTime::currentDateTime(),
                   const QString &folder = QString(), int keep = BackupsKept);

// Deletes the oldest backup files (by name, which sorts by time) beyond
// keep; other files in the folder are left alone.
void pruneBackups(const QString &folder, int keep = BackupsKept);

} // namespace tolmaset
