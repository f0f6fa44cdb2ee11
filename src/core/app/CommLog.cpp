#include "app/CommLog.h"

#include "app/ProgramFolder.h"
#include "texts/CodePage.h"

#include <QAbstractEventDispatcher>
#include <QDateTime>
#include <QTimer>

#include <unistd.h>

namespace tolmaset {

namespace {

const QString kLogName = QStringLiteral("LOG_comm_file.TXT");
const QString kSeparator = QStringLiteral("========================");
constexpr int kSyncDelayMs = 1000;

} // namespace

CommLog::CommLog() : m_path(programFolder() + kLogName) {}

CommLog::CommLog(const QString &path) : m_path(path), m_fixedPath(true) {}

CommLog::~CommLog() {
  if (m_file) {
    sync();
    m_file->close();
  }
}

QString CommLog::timeStamp() {
  return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-hh:mm:ss"));
}

bool CommLog::writeLine(const QByteArray &bytes) {
  if (!m_file || !m_file->isOpen())
    return false;
  // One unbuffered write per line: the system holds the line at once, and
  // a line is never cut in two. Syncing to the disk waits for a quiet
  // moment, as it can take milliseconds.
  const QByteArray line = bytes + "\r\n";
  const bool ok = m_file->write(line) == line.size();
  m_unsynced = true;
  if (!m_syncTimer && QAbstractEventDispatcher::instance()) {
    m_syncTimer = std::make_unique<QTimer>();
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(kSyncDelayMs);
    m_syncTimer->callOnTimeout([this] { sync(); });
  }
  if (m_syncTimer && !m_syncTimer->isActive())
    m_syncTimer->start();
  return ok;
}

void CommLog::sync() {
  if (m_syncTimer)
    m_syncTimer->stop();
  if (m_file && m_file->isOpen() && m_unsynced)
    ::fdatasync(m_file->handle());
  m_unsynced = false;
}

bool CommLog::StartLog(StartVariant v, const QString &caption, const WindowGeometry &size) {
  if (m_file) {
    sync();
    m_file->close();
  }
  m_file.reset();
  m_on = true;
  if (!m_fixedPath)
    m_path = programFolder() + kLogName;
  // A new log replaces the old one: it holds only the latest logging period.
  QFile::remove(m_path);
  auto file = std::make_unique<QFile>(m_path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    return false;
  m_file = std::move(file);
  bool ok = writeLine(toLegacy(QStringLiteral(">>>> Start Report <<<<")));
  ok = writeLine(toLegacy(kSeparator)) && ok;
  ok = writeLine(toLegacy(caption)) && ok;
  ok = writeLine(toLegacy(timeStamp())) && ok;
  if (v == StartVariant::StartUp) {
    ok = writeLine(toLegacy(QStringLiteral("Size of form"))) && ok;
    ok = writeLine(toLegacy(QStringLiteral("Top = %1 , Left = %2 , Width = %3 , Height = %4")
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
  if (!m_file)
    return;
  if (v == StopVariant::Closing)
    writeLine(toLegacy(QStringLiteral("Program close")));
  writeLine(toLegacy(timeStamp()));
  writeLine(toLegacy(kSeparator));
  writeLine(toLegacy(v == StopVariant::Closing ? QStringLiteral(">>> Report ended <<<")
                                               : QStringLiteral(">>> Disable report <<<")));
  sync();
  m_file->close();
  m_file.reset();
}

bool CommLog::AppendLogLine(const QString &line) {
  if (!m_on)
    return true;
  return writeLine(toLegacy(line));
}

bool CommLog::AppendLogLine(const QByteArray &raw) {
  if (!m_on)
    return true;
  return writeLine(raw);
}

} // namespace tolmaset
