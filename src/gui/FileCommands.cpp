/*
 * Runs the File menu's commands on a SettingsDocument, using Prompts for the file dialogs and
 * questions and WindowContext for messages. Opening checks the chosen name first and reads only
 * accepted settings names; a successful read emits parametersReplaced and then showFileName.
 * Saving writes under the document's name, or asks for one through saveAs when there is none.
 */
#include "gui/FileCommands.h"

#include "app/ProgramFolder.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "params/ParameterSet.h"
#include "params/SettingsDocument.h"

#include <QFile>
#include <QMainWindow>

namespace tolmaset {

FileCommands::FileCommands(const WindowContext &ctx, SettingsDocument &document, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_document(document) {}

bool FileCommands::read(const QString &path) {
  QString error;
  if (!m_document.open(path, &error)) {
    m_ctx.showError(error);
    return false;
  }
  // Emitted only after a successful read, so a failed one leaves the views as they were.
  Q_EMIT parametersReplaced();
  return true;
}

void FileCommands::write() {
  QString error;
  if (!m_document.save(&error))
    m_ctx.showError(error);
}

// Only the parameters change; the document keeps its file name.
void FileCommands::newFile() {
  m_ctx.params->ApplyFactoryDefaults();
  Q_EMIT parametersReplaced();
}

Prompts::FileRequest FileCommands::request(int titleKey, const QString &patterns) const {
  Prompts::FileRequest r;
  r.title = m_ctx.texts->message(titleKey);
  r.folder = programFolder();
  // The filter is the text of Message key 2 followed by the patterns, for example " (*.DOR
  // *.dor)".
  r.filter = m_ctx.texts->message(2) + patterns;
  r.defaultSuffix = QStringLiteral("DOR");
  return r;
}

void FileCommands::open() {
  const QString chosen =
      m_ctx.prompts->openFile(m_ctx.window, request(1, QStringLiteral(" (*.DOR *.dor);;*.* (*)")));
  const SettingsName kind = checkSettingsName(chosen);
  if (kind == SettingsName::NoName)
    m_document.setFileName(chosen); // no name: the next Save asks for one
  openNamed(chosen, kind, 3, 4);
  // A file that is not a settings file leaves the document with no name, so a later Save asks for
  // one.
  if (kind == SettingsName::NotSettings)
    m_document.setFileName(QString());
}

// Uses message keys 21 and 22 instead of the 3 and 4 that the Open dialog uses.
void FileCommands::openFromCommandLine(const QString &name) {
  openNamed(name, checkSettingsName(name), 21, 22);
}

void FileCommands::openNamed(const QString &name, SettingsName kind, int noNameMessage,
                             int notSettingsMessage) {
  switch (kind) {
  case SettingsName::NoName:
    m_ctx.showMessage(noNameMessage);
    return;
  case SettingsName::NotSettings:
    m_ctx.showMessage(notSettingsMessage);
    return;
  case SettingsName::Accepted:
    if (read(name))
      Q_EMIT showFileName();
    return;
  }
}

void FileCommands::save() {
  if (m_document.hasName())
    write();
  else
    saveAs();
}

void FileCommands::saveAs() {
  Prompts::FileRequest r = request(5, QStringLiteral(" (*.DOR *.dor)"));
  // The current name is offered only when the document's saveOnClose is set; otherwise the dialog
  // starts empty.
  r.fileName = m_document.saveOnClose() ? m_document.fileName() : QString();
  for (;;) {
    const QString chosen = m_ctx.prompts->saveFile(m_ctx.window, r);
    if (chosen.isEmpty())
      return;
    m_document.setFileName(chosen);
    // Declining to replace an existing file clears the name and shows the dialog again; an empty
    // choice returns at once, before anything is written.
    if (QFile::exists(chosen) &&
        !m_ctx.prompts->ask(m_ctx.window, m_ctx.texts->message(7), m_ctx.texts->message(6), true)) {
      m_document.setFileName(QString());
      continue;
    }
    break;
  }
  Q_EMIT showFileName();
  write();
}

} // namespace tolmaset
