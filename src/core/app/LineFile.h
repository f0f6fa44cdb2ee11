#pragma once
// A log file written line by line, shared by the communication log and the
// firmware log. Each line (CR LF appended) goes to the file in one
// unbuffered write as it is written, so a crash or a kill keeps everything
// up to it and a line is never cut in two. The file is synced to the disk
// within about a second of the first line not yet synced (when an event
// loop runs) and when it is closed, against a power cut.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

class QTimer;

namespace tolmaset {

class LineFile {
public:
  LineFile();
  ~LineFile(); // closes the file, synced

  // Deletes the file at path and creates it empty. False when it cannot be
  // created (errorString() says why).
  bool create(const QString &path);
  bool isOpen() const { return m_file && m_file->isOpen(); }
  QString errorString() const { return m_error; }

  // One line; false when the file is not open or the write failed.
  bool writeLine(const QByteArray &bytes);
  // Forces what was written onto the disk.
  void sync();
  void close();

private:
  std::unique_ptr<QFile> m_file;
  std::unique_ptr<QTimer> m_syncTimer; // armed by the first line not yet synced
  bool m_unsynced = false;
  QString m_error;
};

} // namespace tolmaset
