/*
 * Writes a text communication log converted with toLegacy. StartLog must come first: it recreates
 * the file, writes a header and turns logging on. AppendLogLine writes only while logging is on
 * and reports success when it is off. StopLog turns logging off and, if the file is open, writes a
 * footer and closes it. A log constructed with a path keeps that path; otherwise StartLog
 * recomputes it in the program folder.
 */
#include "app/CommLog.h"

#include "app/ProgramFolder.h"
#include "texts/CodePage.h"

#include <QDateTime>

namespace tolmaset {

namespace {

const QString kLogName = QStringLiteral("LOG_comm_file.TXT");
const QString kSeparator = QStringLiteral("========================");

} // namespace

CommLog::CommLog() : m_path(programFolder() + kLogName) {}

CommLog::CommLog(const QString &path) : m_path(path), m_fixedPath(true) {}

CommLog::~CommLog() = default;

QString CommLog::timeStamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-hh:mm:ss"));
}

void CommLog::sync() {
  m_file.sync();
}

bool CommLog::StartLog(StartVariant v, const QString &caption, const WindowGeometry &size) {
  m_on = true;
  if (!m_fixedPath)
    m_path = programFolder() + kLogName;
  // A new log replaces the old one: it holds only the latest logging period.
  if (!m_file.create(m_path))
    return false;
  bool ok = m_file.writeLine(toLegacy(QStringLiteral(">>>> Start Report <<<<")));
  // Each write runs before "&& ok" is read, so every header line is tried after a failure, and the
  // result is false if any write failed.
  ok = m_file.writeLine(toLegacy(kSeparator)) && ok;
  ok = m_file.writeLine(toLegacy(caption)) && ok;
  ok = m_file.writeLine(toLegacy(timeStamp())) && ok;
  if (v == StartVariant::StartUp) {
    ok = m_file.writeLine(toLegacy(QStringLiteral("Size of form"))) && ok;
    ok = m_file.writeLine(toLegacy(QStringLiteral("Top = %1 , Left = %2 , Width = %3 , Height = %4")
                                       .arg(size.top)
                                       .arg(size.left)
                                       .arg(size.width)
                                       .arg(size.height))) &&
         ok;
  }
  return ok;
}

void CommLog::StopLog(StopVariant v) {
  m_on = false;
  // A file that never opened gets no footer; logging is off either way.
  if (!m_file.isOpen())
    return;
  // Closing ends with "Program close" and "Report ended"; other variants end with "Disable
  // report".
  if (v == StopVariant::Closing)
    m_file.writeLine(toLegacy(QStringLiteral("Program close")));
  m_file.writeLine(toLegacy(timeStamp()));
  m_file.writeLine(toLegacy(kSeparator));
  m_file.writeLine(toLegacy(v == StopVariant::Closing ? QStringLiteral(">>> Report ended <<<")
                                                      : QStringLiteral(">>> Disable report <<<")));
  m_file.close();
}

bool CommLog::AppendLogLine(const QString &line) {
  if (!m_on)
    return true;
  return m_file.writeLine(toLegacy(line));
}

// Raw bytes are written as given, without the toLegacy conversion.
bool CommLog::AppendLogLine(const QByteArray &raw) {
  if (!m_on)
    return true;
  return m_file.writeLine(raw);
}

} // namespace tolmaset
