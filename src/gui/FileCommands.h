#pragma once
// The File menu's New, Open, Save and Save as, and the settings file named
// on the command line: the dialogs and messages around the document, whose
// rules live in params/SettingsDocument.

#include "gui/Prompts.h"
#include "params/SettingsDocument.h"

#include <QObject>

namespace tolmaset {

struct WindowContext;

class FileCommands : public QObject {
  Q_OBJECT
public:
  FileCommands(const WindowContext &ctx, SettingsDocument &document, QObject *parent);

  void newFile();
  void open();
  void save();
  void saveAs();
  // The first command-line argument: read when it names a settings file.
  void openFromCommandLine(const QString &name);

Q_SIGNALS:
  // The parameters were replaced (a file read, the factory defaults).
  void parametersReplaced();
  // The status bar is to show the current file name.
  void showFileName();

private:
  // Reads a file named as a settings file; a message says why another is not read.
  void openNamed(const QString &name, SettingsName kind, int noNameMessage, int notSettingsMessage);
  bool read(const QString &path);
  // The file dialog of settings files: its title (Message key) and patterns.
  Prompts::FileRequest request(int titleKey, const QString &patterns) const;
  void write();

  const WindowContext &m_ctx;
  SettingsDocument &m_document;
};

} // namespace tolmaset
