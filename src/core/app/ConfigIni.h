#pragma once
// Config.ini in the program folder: language, logging switch, window
// geometry and the last folders of the firmware and Diriru dialogs, in the
// INI format of texts/IniText.h: keys that exist are updated in place, new
// keys are appended to their section, and every other line of the file is
// kept. CR LF, legacy code page; a value the code page cannot hold (a path)
// turns the whole file into UTF-8 with a byte-order mark rather than losing
// characters. Saved through a temporary file so a failed save leaves the
// old file.

#include "app/WindowGeometry.h"

#include <QString>
#include <QStringList>

namespace tolmaset {

// "Tolma elevatorphone setting"
QString applicationTitle();

class ConfigIni {
public:
  struct StartupValues {
    QString lang;          // Setup/Lang, "English.lng" when missing
    bool loggingOn = true; // Setup/LOGFILE = 1 (missing counts as 1)
    WindowGeometry size;   // SIZE, defaults 5, 5, 765, 1275
  };

  ConfigIni(); // programFolder() + "Config.ini", taken now
  explicit ConfigIni(const QString &path);

  QString path() const { return m_path; }
  bool exists() const;

  // What start-up reads when the file exists.
  StartupValues readStartup() const;
  // What every activation of the main window reads (defaults 5, 5, 768, 1280).
  WindowGeometry readActivation() const;

  // The first start's file (LOGFILE = 1) and the one written on closing.
  // langFile may be a full path: only its file name is stored. False when
  // the file cannot be written; errorString() then names it.
  bool writeCreation(const QString &langFile, const WindowGeometry &size);
  bool writeClosing(const QString &langFile, bool loggingOn, const WindowGeometry &size);

  // PATH/FIRM and PATH/AUDIO1..4 of the firmware and Diriru dialogs; empty
  // when missing.
  QString pathValue(const QString &key) const;
  bool setPathValue(const QString &key, const QString &value);

  // Any entry, read and written as the INI format says.
  QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
  bool setValues(const QList<QStringList> &sectionKeyValues); // {section, key, value} each

  QString errorString() const { return m_error; }

private:
  bool writeBasic(const QString &langFile, const QString &logFile, const WindowGeometry &size);
  WindowGeometry readGeometry(const WindowGeometry &defaults) const;

  QString m_path;
  mutable QString m_error;
};

} // namespace tolmaset
