/*
 * Runs the report commands. print opens a modal preview whose paint requests go to printOn, which
 * paints the report with today's date through the report painter. exportPdf asks for a target
 * file, then writes the same report as a PDF. The Print action is disabled while the preview is
 * open.
 */
#include "gui/PrintReport.h"

#include "app/ProgramFolder.h"
#include "gui/TextBinder.h"
#include "report/ReportPainter.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>

namespace tolmaset {

namespace {

// Shows the wait cursor while the object lives and restores it on every way out of the scope.
struct BusyCursor {
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

ReportContext today() {
  return ReportContext{ReportContext::dateText(QDate::currentDate())};
}

} // namespace

PrintReport::PrintReport(QWidget *window, const ParameterSet &params, const TextBinder &texts,
                         Prompts &prompts, std::function<QString()> settingsFile)
    : QObject(window), m_window(window), m_params(params), m_texts(texts), m_prompts(prompts),
      m_settingsFile(std::move(settingsFile)) {}

void PrintReport::connectCommands(QAction *print, QAction *exportPdf) {
  // Kept so print can disable it while the preview runs.
  m_print = print;
  // Our own command: the language files have no text for it.
  exportPdf->setText(tr("Export PDF…"));
  connect(print, &QAction::triggered, this, &PrintReport::print);
  connect(exportPdf, &QAction::triggered, this, &PrintReport::exportPdf);
}

bool PrintReport::printOn(QPrinter &printer) const {
  const BusyCursor busy;
  return report::paintReport(printer, m_params, m_texts.table(), today());
}

void PrintReport::print() {
  if (m_print)
    m_print->setEnabled(false);
  {
    // The printer and the preview live in this block, so both are gone before the action is
    // enabled again.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(reportJobTitle(m_texts.table()));
    QPrintPreviewDialog preview(&printer, m_window);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(reportJobTitle(m_texts.table()));
    // Room for the whole tool bar and a readable page, within the screen.
    const QRect screen = m_window->screen()->availableGeometry();
    preview.resize(std::min(screen.width(), 960), std::min(screen.height(), 1100));
    // Called for the preview's own pages and again when the user prints from the preview.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *p) { printOn(*p); });
    // Queued with zero delay, so it fires once exec runs its loop and the dialog is shown. The
    // preview is the context, so it cannot fire after the dialog is destroyed.
    QTimer::singleShot(0, &preview, [this, &preview] { Q_EMIT previewShown(&preview); });
    preview.exec();
  }
  if (m_print)
    m_print->setEnabled(true);
}

QPageSize PrintReport::defaultPaper() {
  // Only the US system counts; other locales, imperial ones too, get A4.
  return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                            : QPageSize(QPageSize::A4);
}

void PrintReport::exportPdf() {
  Prompts::FileRequest r;
  r.title = tr("Export PDF");
  r.filter = tr("PDF files") + QStringLiteral(" (*.pdf *.PDF)");
  r.defaultSuffix = QStringLiteral("pdf");
  const QString settings = m_settingsFile();
  // The proposal follows the settings file: "D:/lift/A1.DOR" proposes "A1.pdf" in "D:/lift".
  // Without a settings file, the program folder is used and no name is proposed.
  r.folder = settings.isEmpty() ? programFolder() : QFileInfo(settings).absolutePath();
  if (!settings.isEmpty())
    r.fileName = QFileInfo(settings).completeBaseName() + QStringLiteral(".pdf");
  QString path;
  // Declining to replace an existing file reopens the dialog; an empty path ends the command.
  for (;;) {
    path = m_prompts.saveFile(m_window, r);
    if (path.isEmpty())
      return;
    // The replace question in the program's own words, as for settings files.
    if (!QFile::exists(path) || m_prompts.ask(m_window, m_texts.message(7), m_texts.message(6), true))
      break;
  }
  QString error;
  bool ok = false;
  {
    // Scoped so that the cursor is restored before any error box appears.
    const BusyCursor busy;
    ok = report::writeReportPdf(path, defaultPaper(), m_params, m_texts.table(), today(), &error);
  }
  if (!ok)
    m_prompts.message(m_window, reportJobTitle(m_texts.table()), error, Prompts::Icon::Error);
}

} // namespace tolmaset
