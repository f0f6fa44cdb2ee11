#pragma once
// The communication log LOG_comm_file.TXT in the program folder: open while
// logging is on; every subsystem appends whole lines through AppendLogLine.
// Each line goes to the file as it is appended (LineFile), so a crash or a
// kill keeps the exchange that led to it.

#include "app/LineFile.h"
#include "app/WindowGeometry.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

class CommLog {
public:
  enum class StartVariant { StartUp, Menu };
  enum class StopVariant { Closing, Menu };

  CommLog();
  explicit CommLog(const QString &path); // a log at another path (CLI --log)
  ~CommLog();

  bool LoggingOn() const { return m_on; }
  QString path() const { return m_path; }

  // Replaces the log file and writes its header; the start-up variant also
  // writes the window size lines. Returns false when the file cannot be
  // created (LoggingOn stays true, as appends then fail too).
  bool StartLog(StartVariant v, const QString &caption, const WindowGeometry &size);
  bool StartLog(StartVariant v, const QString &caption) { return StartLog(v, caption, WindowGeometry()); }
  // Writes the trailer and closes the file.
  void StopLog(StopVariant v);
  // One line, CR LF appended; nothing while logging is off. Raw bytes are
  // written unchanged (received data); texts in the legacy code page.
  // Returns false when the line could not be written (logging on but the
  // file is not open or the write failed); true otherwise, also while off.
  bool AppendLogLine(const QString &line);
  bool AppendLogLine(const QByteArray &raw);
  bool AppendLogLine(const char *line) { return AppendLogLine(QString::fromUtf8(line)); }

  static QString timeStamp(); // date, "-", time of day

  // Forces what was written onto the disk.
  void sync();

private:
  QString m_path;
  bool m_fixedPath = false; // else the program folder is taken again on each start
  bool m_on = false;
  LineFile m_file;
};

} // namespace tolmaset
