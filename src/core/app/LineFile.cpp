/*
 * Writes a log file in one unbuffered write per line and batches the disk syncs: writeLine marks
 * the file unsynced and arms a one-shot timer, and the timer, sync or close then flushes it with
 * fdatasync.
 */
#include "app/LineFile.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <unistd.h>

namespace tolmaset {

namespace {
constexpr int kSyncDelayMs = 1000;
}

LineFile::LineFile() = default;

LineFile::~LineFile() {
  close();
}

bool LineFile::create(const QString &path) {
  close();
  QFile::remove(path);
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    m_error = file->errorString();
    return false;
  }
  m_error.clear();
  m_file = std::move(file);
  return true;
}

bool LineFile::writeLine(const QByteArray &bytes) {
  if (!isOpen())
    return false;
  // Syncing to the disk waits for a quiet moment, as it can take milliseconds.
  const QByteArray line = bytes + "\r\n";
  const bool ok = m_file->write(line) == line.size();
  if (!ok)
    m_error = m_file->errorString();
  m_unsynced = true;
  // Without an event dispatcher no timer is made, and syncing waits for sync() or close().
  if (!m_syncTimer && QAbstractEventDispatcher::instance()) {
    m_syncTimer = std::make_unique<QTimer>();
    m_syncTimer->setSingleShot(true);
    m_syncTimer->setInterval(kSyncDelayMs);
    m_syncTimer->callOnTimeout([this] { sync(); });
  }
  // A running timer is not restarted, so a steady stream of lines still syncs about a second after
  // the first of them.
  if (m_syncTimer && !m_syncTimer->isActive())
    m_syncTimer->start();
  return ok;
}

void LineFile::sync() {
  if (m_syncTimer)
    m_syncTimer->stop();
  if (isOpen() && m_unsynced)
    ::fdatasync(m_file->handle());
  m_unsynced = false;
}

void LineFile::close() {
  if (!m_file)
    return;
  sync();
  m_file->close();
  m_file.reset();
}

} // namespace tolmaset
