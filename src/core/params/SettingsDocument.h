#pragma once
// The settings file the desktop program works on: its name, the name rules
// of Open and of the command line, and the save-on-close flag. Widget-free:
// the window asks for names and shows messages, this decides.

#include <QString>

namespace tolmaset {

class ParameterSet;

// What a name given to Open or on the command line is.
enum class SettingsName {
  Accepted,    // long enough and ends in ".DOR" (any case, blanks around)
  NoName,      // 7 characters or fewer: nothing was chosen
  NotSettings, // another extension
};
SettingsName checkSettingsName(const QString &name);

class SettingsDocument {
public:
  explicit SettingsDocument(ParameterSet &params) : m_params(params) {}

  // Full path of the current settings file, empty when there is none.
  QString fileName() const { return m_fileName; }
  void setFileName(const QString &path) { m_fileName = path; }
  // Without its folder, for the status bar.
  QString shownName() const;
  // Save writes to the current name only when it is one (more than 7
  // characters); otherwise it asks for a name.
  bool hasName() const { return m_fileName.size() > 7; }

  // Set when the user agreed to save on closing: Save as then starts with
  // the current name.
  bool saveOnClose() const { return m_saveOnClose; }
  void setSaveOnClose(bool on) { m_saveOnClose = on; }

  // Reads the file into the parameters; only a file that was read becomes
  // the current one, so Save never writes over a file it failed to read.
  // On failure nothing changes and error says why.
  bool open(const QString &path, QString *error);
  // Writes the parameters to the current file.
  bool save(QString *error) const;

private:
  ParameterSet &m_params;
  QString m_fileName;
  bool m_saveOnClose = false;
};

} // namespace tolmaset
