#pragma once
// The File menu's Print and Export PDF commands: the settings report through
// the print preview and the printer dialog, or into a PDF file.

#include "gui/Prompts.h"

#include <QObject>
#include <QPageSize>
#include <functional>

class QAction;
class QPrinter;
class QWidget;

namespace tolmaset {

class ParameterSet;
class TextBinder;

class PrintReport : public QObject {
  Q_OBJECT
public:
  // settingsFile gives the current settings file, for the proposed PDF name.
  PrintReport(QWidget *window, const ParameterSet &params, const TextBinder &texts, Prompts &prompts,
              std::function<QString()> settingsFile);

  // Connects the commands and gives the export command its caption.
  void connectCommands(QAction *print, QAction *exportPdf);

  // Print: the preview of the report; its print button asks for the printer.
  // The command stays disabled while it runs.
  void print();
  // Export PDF: asks for a file name (and whether to replace an existing
  // file) and writes the report there.
  void exportPdf();

  // Paints the report on a printer that is set up (the preview's pages and
  // the print job both end here), under the busy cursor.
  bool printOn(QPrinter &printer) const;

  // The paper a PDF gets: Letter where the locale measures in inches, else A4.
  static QPageSize defaultPaper();

Q_SIGNALS:
  // The preview is open (tests look at it and close it).
  void previewShown(QWidget *preview);

private:
  QWidget *m_window;
  const ParameterSet &m_params;
  const TextBinder &m_texts;
  Prompts &m_prompts;
  std::function<QString()> m_settingsFile;
  QAction *m_print = nullptr;
};

} // namespace tolmaset
