#pragma once
// The four remembered voice files of the Diriru dialog (Config.ini,
// section PATH, AUDIO1 .. AUDIO4, in row order) and the log lines of
// showing the dialog, choosing a file and closing it. The dialog keeps
// one of these and shows file(); the upload itself is DiriruUpload.

#include "talker/DiriruMessage.h"

#include <QString>
#include <array>

namespace tolmaset {

class CommLog;
class ConfigIni;

inline const QString DiriruSelectTitle = QStringLiteral("Recorder of message to LineBox");

class DiriruFiles {
public:
  explicit DiriruFiles(CommLog *log = nullptr) : m_log(log) {}

  // Show: takes the four files from Config.ini and logs "Open msg1: F"
  // .. "Open msg4: F".
  void load(const ConfigIni &ini);
  QString file(DiriruMessage m) const { return m_files.at(size_t(m)); }
  // The open dialog's answer: a chosen file is remembered and logged
  // ("Change msg1: F"); an empty path (the dialog cancelled) clears the
  // remembered file, which Config.ini then receives empty.
  void choose(DiriruMessage m, const QString &path);
  // Where the open dialog starts: the folder of the remembered file when
  // that text is longer than 3 characters, else "messages/" in the
  // program folder.
  QString startFolder(DiriruMessage m) const;
  // Close: writes the four files to Config.ini, then logs ">>>> Diriru
  // close <<<<". False when Config.ini cannot be written (error set).
  bool close(ConfigIni &ini, QString *error = nullptr);

private:
  void log(const QString &line);
  CommLog *m_log;
  std::array<QString, 4> m_files;
};

} // namespace tolmaset
