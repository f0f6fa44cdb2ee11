/*
 * Keeps four voice-file paths in an array indexed by the message enum. load fills them from
 * Config.ini, choose changes one, and close writes all four back. Each step also appends its line
 * to the communication log when logging is on.
 */
#include "talker/DiriruFiles.h"

#include "app/CommLog.h"
#include "app/ConfigIni.h"
#include "app/ProgramFolder.h"

#include <QFileInfo>

namespace tolmaset {

void DiriruFiles::load(const ConfigIni &ini) {
  for (const DiriruRow &row : diriruRows())
    m_files.at(size_t(row.message)) = ini.pathValue(QLatin1String(row.configKey));
  for (const DiriruRow &row : diriruRows())
    log(diriruOpenLogLine(row, file(row.message)));
}

void DiriruFiles::choose(DiriruMessage m, const QString &path) {
  m_files.at(size_t(m)) = path;
  if (!path.isEmpty())
    log(diriruChangeLogLine(diriruRow(m), path));
}

QString DiriruFiles::startFolder(DiriruMessage m) const {
  const QString remembered = file(m);
  // A remembered text of 3 characters or fewer gives no usable folder. For "D:/msg/a.wav" the
  // dialog starts in "D:/msg".
  if (remembered.size() > 3)
    return QFileInfo(remembered).absolutePath();
  return programFolder() + QStringLiteral("messages/");
}

bool DiriruFiles::close(ConfigIni &ini, QString *error) {
  QList<QStringList> entries;
  for (const DiriruRow &row : diriruRows())
    entries.append({QStringLiteral("PATH"), QLatin1String(row.configKey), file(row.message)});
  const bool saved = ini.setValues(entries);
  if (!saved && error)
    *error = ini.errorString();
  // The close line is logged whether or not Config.ini was saved.
  log(DiriruCloseLogLine);
  return saved;
}

void DiriruFiles::log(const QString &line) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

} // namespace tolmaset
