#pragma once
// LOG_FW_file.TXT: the record of one firmware transfer. Recreated at the
// start of every transfer; a header (date-time, a rule, "Send<=>Receive"),
// one line per reply from the loader, the ending, and a trailer (a rule,
// date-time). CR LF, legacy code page; the loader's reply bytes are written
// unchanged. Each line goes to the file as it is written (LineFile), so a
// transfer that ends in a crash or a kill leaves its record.

#include "app/LineFile.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

class LanguageTable;

class FirmwareLog {
public:
  static QString defaultPath(); // programFolder() + "LOG_FW_file.TXT"

  // An empty path means defaultPath() at the time the log is created.
  explicit FirmwareLog(QString path = {});
  ~FirmwareLog();

  QString path() const { return m_path.isEmpty() ? defaultPath() : m_path; }
  void setPath(const QString &path) { m_path = path; } // takes effect at the next create()
  bool isOpen() const { return m_file.isOpen(); }
  QString errorString() const { return m_file.errorString(); }

  // Deletes the old file, creates it anew and writes the header. False when
  // the file cannot be created.
  bool create(const LanguageTable &texts);
  void line(const QString &text);
  void line(const QByteArray &raw);
  // The rule and the date-time line, then closes the file.
  void finish();

private:
  QString m_path;
  LineFile m_file;
};

} // namespace tolmaset
