// The window's Print and Export PDF commands, without a printer: the PDF
// export through supplied file names, and the print preview with a print
// job that goes to a PDF file.

#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "gui/PrintReport.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Builds the main window with every dialog answer and message routed through FakePrompts, then
// shows it and processes pending events, so each test starts from a visible window with nothing
// left queued.
struct Fixture {
  Fixture() {
    MainWindow::Options o;
    // The window keeps a pointer to prompts; prompts is declared before w, so it is constructed
    // first and, since members are destroyed in reverse order, it outlives the window.
    o.prompts = &prompts;
    w = std::make_unique<MainWindow>(o);
    w->show();
    QCoreApplication::processEvents();
  }
  TempHome home;
  FakePrompts prompts;
  std::unique_ptr<MainWindow> w;
};

} // namespace

class TestPrintReport : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void exportPdf();
  void exportPdfAsksBeforeReplacing();
  void printThroughThePreview();
};

// Checks that the exported PDF shows the window's current values, including one changed after the
// settings file was opened.
void TestPrintReport::exportPdf() {
  Fixture f;
  const QString dor = f.home.file(QStringLiteral("site.DOR"));
  ParameterSet p;
  p.setText(u"Tci1", QStringLiteral("0612345"));
  QVERIFY(WriteSettingsFile(dor, p));
  // fileOpen takes its file name from the queued open answer, so the prepared settings file opens
  // without a real dialog.
  f.prompts.openAnswers << dor;
  f.w->fileOpen();
  f.w->params().setText(u"Tci2", QStringLiteral("0698765"));

  QAction *exportPdf = f.w->action(QStringLiteral("ExportPdf1"));
  QVERIFY(exportPdf && exportPdf->isEnabled());
  QCOMPARE(exportPdf->text(), QStringLiteral("Export PDF…"));
  const QString pdf = f.home.file(QStringLiteral("site.pdf"));
  // Queues the save dialog's answer; the export writes to this path.
  f.prompts.saveAnswers << pdf;
  exportPdf->trigger();

  // Any message at all fails the check, and the failure output lists the message texts.
  QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messageTexts().join('\n')));
  // The last file request is the one the export made; its suggested name and folder follow the
  // opened file, site.DOR giving site.pdf in the same folder.
  const Prompts::FileRequest &r = f.prompts.fileRequests.last();
  QCOMPARE(r.defaultSuffix, QStringLiteral("pdf"));
  QCOMPARE(r.fileName, QStringLiteral("site.pdf"));
  QCOMPARE(QDir(r.folder), QDir(f.home.path()));
  // The header check needs no external tool; only the text checks below depend on pdftotext.
  QVERIFY(readFile(pdf).startsWith("%PDF-"));
  const QString text = pdfTool(QStringLiteral("pdftotext"), pdf);
  // A null result is taken to mean the tool is absent, and the rest is skipped instead of failed.
  if (text.isNull())
    QSKIP("pdftotext (poppler-utils) is not installed");
  QVERIFY(text.contains(QLatin1String("Print settings of Devar Odor edorudezovav")));
  QVERIFY(text.contains(QLatin1String("0612345")));
  QVERIFY(text.contains(QLatin1String("0698765"))); // what the window holds, not only what the file held
}

// Covers the three outcomes when the target exists or cannot be written: answer No, answer Yes,
// and a failed write.
void TestPrintReport::exportPdfAsksBeforeReplacing() {
  Fixture f;
  const QString pdf = f.home.file(QStringLiteral("kept.pdf"));
  writeFile(pdf, "old");

  // No, then the file dialog is cancelled: the file stays.
  f.prompts.saveAnswers << pdf;
  f.prompts.askAnswers << false;
  f.w->action(QStringLiteral("ExportPdf1"))->trigger();
  QCOMPARE(f.prompts.questions, QStringList{QStringLiteral("Replace file ?")});
  // Two requests: after the No, the file dialog is shown again and, with no save answer left in
  // the queue, cancelled.
  QCOMPARE(f.prompts.fileRequests.size(), 2);
  QCOMPARE(readFile(pdf), QByteArray("old"));

  f.prompts.saveAnswers << pdf;
  f.prompts.askAnswers << true;
  f.w->action(QStringLiteral("ExportPdf1"))->trigger();
  QVERIFY(readFile(pdf).startsWith("%PDF-"));

  // A folder that cannot be written: the user is told, nothing is left behind.
  const QString bad = f.home.file(QStringLiteral("no/such/folder/x.pdf"));
  // No ask answer is queued, because a path in a folder that does not exist raises no replace
  // question.
  f.prompts.saveAnswers << bad;
  f.w->action(QStringLiteral("ExportPdf1"))->trigger();
  // Exactly one message across the whole test, so neither earlier round produced any.
  QCOMPARE(f.prompts.messages.size(), 1);
  QVERIFY(f.prompts.messages.first().text.contains(QLatin1String("x.pdf")));
  QCOMPARE(f.prompts.messages.first().caption, QStringLiteral("TolmaSet print"));
}

void TestPrintReport::printThroughThePreview() {
  Fixture f;
  f.w->params().setValue(u"Opft", 7);
  // The report object is a child of the window; its previewShown signal is the only way to reach
  // the preview while it runs.
  auto *report = f.w->findChild<PrintReport *>();
  QVERIFY(report);
  QAction *print = f.w->action(QStringLiteral("Print1"));
  QVERIFY(print->isEnabled());
  const QString pdf = f.home.file(QStringLiteral("job.pdf"));

  bool shown = false;
  // The slot runs inside print->trigger() while the preview is open. A QVERIFY failure in it
  // returns only from the lambda, so the test goes on and the checks after trigger report too.
  connect(report, &PrintReport::previewShown, this, [&](QWidget *w) {
    shown = true;
    auto *preview = qobject_cast<QPrintPreviewDialog *>(w);
    QVERIFY(preview);
    // The Print action stays disabled while the preview is open and is enabled again once it
    // closes.
    QVERIFY(!print->isEnabled());
    auto *pages = preview->findChild<QPrintPreviewWidget *>();
    QVERIFY(pages);
    QVERIFY2(pages->pageCount() >= 2, qPrintable(QString::number(pages->pageCount())));
    QCOMPARE(preview->printer()->docName(), QStringLiteral("TolmaSet print"));
    // Saves a screenshot only when the environment variable names a folder.
    if (const QString shots = qEnvironmentVariable("TOLMASET_SHOTS_DIR"); !shots.isEmpty())
      preview->grab().save(shots + QStringLiteral("/PrintPreview.png"));
    // The printer dialog confirmed, with a file as the printer.
    preview->printer()->setOutputFormat(QPrinter::PdfFormat);
    // Setting the format and file by hand takes the place of the printer dialog; print() then
    // prints the previewed pages to this file.
    preview->printer()->setOutputFileName(pdf);
    pages->print();
    // Rejecting the preview ends it, so trigger() returns and the checks below run.
    preview->reject();
  });
  print->trigger();
  QVERIFY(shown);
  QVERIFY(print->isEnabled());
  // Nothing may leave a busy cursor set after the preview closes.
  QVERIFY(QApplication::overrideCursor() == nullptr);

  QVERIFY(readFile(pdf).startsWith("%PDF-"));
  const QString info = pdfTool(QStringLiteral("pdfinfo"), pdf);
  if (info.isNull())
    QSKIP("pdfinfo (poppler-utils) is not installed");
  // The printer's document name, checked in the preview, is expected to reach the PDF metadata
  // that pdfinfo prints.
  QVERIFY2(info.contains(QLatin1String("TolmaSet print")), qPrintable(info));
  const QString text = pdfTool(QStringLiteral("pdftotext"), pdf);
  QVERIFY(text.contains(QLatin1String("Print settings of Devar Odor edorudezovav")));
  QVERIFY(text.contains(QLatin1String("to cabin (waiting)")));
}

QTEST_MAIN(TestPrintReport)
#include "tst_printreport.moc"
