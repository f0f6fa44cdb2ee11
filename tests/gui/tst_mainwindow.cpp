// The main window without a device: navigation, field rules, quick panel,
// File menu, start-up and closing, log switch and language switch.

#include "gui/AppDialogs.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// A window in a fresh program folder, shown (so its start-up ran).
struct Fixture {
  // Config.ini is written into the fresh folder before the window is built, so start-up reads it;
  // with no config the folder has none, which is the first-start case that
  // firstStartCreatesConfigAndLog checks.
  explicit Fixture(const QStringList &args = {}, const QByteArray &config = {}) {
    if (!config.isEmpty())
      writeFile(home.file(QStringLiteral("Config.ini")), config);
    MainWindow::Options o;
    // The window reports its messages, questions and file dialogs to this FakePrompts, so tests
    // read back what was asked and feed answers through openAnswers, saveAnswers and askAnswers.
    o.prompts = &prompts;
    o.arguments = args;
    w = std::make_unique<MainWindow>(o);
    // Showing the window and then processing events lets its start-up and anything it queued
    // finish before a test inspects controls, files or prompts.
    w->show();
    QApplication::setActiveWindow(w.get());
    QCoreApplication::processEvents();
  }
  // A missing control gives null and a warning naming it, rather than a failure here, so the
  // caller's QVERIFY or use fails with the name in the log.
  template <class T> T *find(const QString &name) const {
    T *c = w->findChild<T *>(name);
    if (!c)
      qWarning("no control %s", qPrintable(name));
    return c;
  }
  TempHome home;
  FakePrompts prompts;
  // w is declared last, so it is destroyed first, while the prompts and the folder it may still
  // use on closing are alive.
  std::unique_ptr<MainWindow> w;
};

// The setup lines must end in "\r\n" themselves; for example configWith("LOGFILE=1\r\n",
// "Width=abc\r\n") gives "[Setup]\r\nUSB=1\r\nLOGFILE=1\r\n[SIZE]\r\nWidth=abc\r\n", with USB=1
// always present.
QByteArray configWith(const QByteArray &setup, const QByteArray &size) {
  return "[Setup]\r\nUSB=1\r\n" + setup + "[SIZE]\r\n" + size;
}

} // namespace

// Each slot builds its own Fixture and folder, so no window, file or prompt carries over from one
// test to the next; the _data slots feed rows to the slot of the same name.
class TestMainWindow : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void treeSelectsPagesAndTitle();
  void fieldRules_data();
  void fieldRules();
  void listFieldsTakeNoTypingAndFallBack();
  void confirmPrefixFollowsFccc();
  void quickPanelBothWays();
  void openRules_data();
  void openRules();
  void failedOpenKeepsTheFileName();
  void saveAsReplaceQuestion();
  void commandLineFile_data();
  void commandLineFile();
  void firstStartCreatesConfigAndLog();
  void configValuesAtStart();
  void logSwitch();
  void languageSwitch();
  void languageMenuTakesElevenFiles();
  void aboutAndHelp();
  void questionsOfTheRealDialogs();
  void outputHeadings();
};

void TestMainWindow::treeSelectsPagesAndTitle() {
  Fixture f;
  auto *tree = f.find<QTreeWidget>(QStringLiteral("TreeView1"));
  auto *title = f.find<QLabel>(QStringLiteral("Label1"));
  // Start-up opens node 10, so selecting 7 below is a real change of page and title.
  QCOMPARE(f.w->currentNode(), 10); // "Option module" at start-up
  QCOMPARE(title->text(), QStringLiteral("Option module"));

  f.w->selectNode(7);
  QCOMPARE(f.w->currentNode(), 7);
  QCOMPARE(title->text(), QStringLiteral("Dial parameters"));
  QVERIFY(f.w->findChild<QWidget *>(QStringLiteral("Dip1"))->isVisible());

  // Typed characters are discarded; cursor keys still move.
  tree->setFocus();
  // Typed letters could jump the tree to a matching node; the node must stay 7, while Down still
  // moves it to 8.
  QTest::keyClicks(tree, QStringLiteral("Tel"));
  QCOMPARE(f.w->currentNode(), 7);
  QTest::keyClick(tree, Qt::Key_Down);
  QCOMPARE(f.w->currentNode(), 8);
  QCOMPARE(title->text(), QStringLiteral("HandsFree settings"));

  // Every parameter shown somewhere; Blck options 3 and 4 exist but hidden.
  for (const ParamDef &d : catalogue())
    if (d.kind != ParamKind::Mirror && d.kind != ParamKind::Placeholder)
      QVERIFY2(f.w->findChild<QWidget *>(d.key), qPrintable(d.key));
  // Options 3 and 4 of Blck exist as widgets but stay hidden; quickPanelBothWays relies on this
  // when it sets Blck to 3.
  QVERIFY(f.w->findChild<QRadioButton *>(QStringLiteral("Blck_3"))->isHidden());
  QVERIFY(f.w->findChild<QRadioButton *>(QStringLiteral("Blck_4"))->isHidden());
}

// An empty message means no message box is expected; otherwise exactly that one text must appear
// and the field keeps the focus.
void TestMainWindow::fieldRules_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("message");
  const QString pass = QStringLiteral("Password must be long 4 digit");
  const QString code = QStringLiteral("Code must be long 2 digit or blank");
  // The letters are dropped, leaving "7", which is still not four digits, so the password message
  // follows.
  QTest::newRow("Pass letters dropped") << "Pass"
                                        << "a7b"
                                        << "7" << pass;
  QTest::newRow("Pass 4 digits") << "Pass"
                                 << "1234"
                                 << "1234"
                                 << "";
  QTest::newRow("Pass empty") << "Pass"
                              << ""
                              << "" << pass;
  QTest::newRow("code one char") << "Khg1"
                                 << "4"
                                 << "4" << code;
  // A star typed after the digit is moved in front: "4*" becomes "*4" with no message, while a
  // lone "4" is one character and draws the code message.
  QTest::newRow("code star moved") << "Khg1"
                                   << "4*"
                                   << "*4"
                                   << "";
  // Two stars alone end as an empty field with no message, the same as a blank code.
  QTest::newRow("code two stars") << "Khg1"
                                  << "**"
                                  << ""
                                  << "";
  QTest::newRow("code blank") << "Khg1"
                              << ""
                              << ""
                              << "";
  QTest::newRow("output 4 code") << "Oos4"
                                 << "5"
                                 << "5" << code;
  QTest::newRow("reset code hash") << "Oip3"
                                   << "#1x"
                                   << "#1"
                                   << "";
  // By this row h becomes "*", k becomes "#", other letters are upper-cased and the space and x
  // are dropped: "hkprf x9" ends as "*#PRF9".
  QTest::newRow("phone letters") << "Tci1"
                                 << "hkprf x9"
                                 << "*#PRF9"
                                 << "";
  // Twenty ones are cut to the first sixteen without a message.
  QTest::newRow("phone max 16") << "Tci2" << QString(20, QLatin1Char('1')) << QString(16, QLatin1Char('1'))
                                << "";
  // The "qp_" row is the quick-panel copy of Tci7; fieldRules strips the prefix to reach the
  // parameter behind it.
  QTest::newRow("quick copy phone") << "qp_Tci7"
                                    << "h12K"
                                    << "*12#"
                                    << "";
  QTest::newRow("confirm digits") << "Cfk1"
                                  << "6*6"
                                  << "66"
                                  << "";
}

// The parameter is cleared and the quick panel refreshed first, so both the field and its copy
// start empty whatever the defaults were.
void TestMainWindow::fieldRules() {
  QFETCH(QString, field);
  QFETCH(QString, typed);
  QFETCH(QString, expected);
  QFETCH(QString, message);
  Fixture f;
  auto *edit = f.find<QLineEdit>(field);
  QVERIFY(edit);
  const QString key = field.startsWith(QLatin1String("qp_")) ? field.mid(3) : field;
  f.w->params().setText(key, QString());
  f.w->refreshQuickPanel();
  // The field's page is selected so the field is visible and can take the focus checked just
  // below.
  f.w->selectNode(findParam(key)->page);
  edit->clear();
  edit->setFocus();
  QVERIFY(edit->hasFocus());
  QTest::keyClicks(edit, typed);
  // Moving the focus to the status bar makes the field lose it, which is when its rules run and
  // any message is shown.
  f.w->statusBar()->setFocus(); // leave the field
  QCoreApplication::processEvents();
  QCOMPARE(edit->text(), expected);
  QCOMPARE(f.w->params().text(key), expected);
  if (message.isEmpty()) {
    QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messageTexts().join(QLatin1Char('|'))));
  } else {
    QCOMPARE(f.prompts.messageTexts(), QStringList{message});
    // The focus comes back to the field after the message, possibly through queued events, so QTRY
    // waits for it.
    QTRY_VERIFY(edit->hasFocus()); // the field keeps the focus for correction
  }
}

void TestMainWindow::listFieldsTakeNoTypingAndFallBack() {
  Fixture f;
  f.w->selectNode(6);
  auto *tim6 = f.find<QComboBox>(QStringLiteral("Tim6"));
  tim6->setFocus();
  const int before = tim6->currentIndex();
  // Digits, letters and a space typed into the list must not change its selection.
  QTest::keyClicks(tim6, QStringLiteral("9a "));
  QCOMPARE(tim6->currentIndex(), before);

  // A value with nothing selected (from a file) is repaired when the list is left.
  f.w->params().setValue(QStringLiteral("Tim6"), -1);
  // fileNew puts defaults into the views, so the -1 is set again afterwards together with an empty
  // selection in the list itself.
  f.w->fileNew(); // refreshes views with defaults ...
  f.w->params().setValue(QStringLiteral("Tim6"), -1);
  tim6->setCurrentIndex(-1);
  tim6->setFocus();
  // Leaving the list repairs the value: Tim6 becomes 8, which the list shows as "12", and the
  // focus goes back to it.
  f.w->statusBar()->setFocus();
  QCOMPARE(f.w->params().value(QStringLiteral("Tim6")), 8);
  QCOMPARE(tim6->currentText(), QStringLiteral("12"));
  QTRY_VERIFY(tim6->hasFocus());
}

void TestMainWindow::confirmPrefixFollowsFccc() {
  Fixture f;
  f.w->selectNode(2);
  auto *prefix = f.find<QLabel>(QStringLiteral("prefix_Cfk3"));
  QCOMPARE(prefix->text(), QStringLiteral("*"));
  QCOMPARE(prefix->font().pointSize(), 10);
  auto *fccc = f.find<QComboBox>(QStringLiteral("Fccc"));
  fccc->setFocus();
  // Down moves Fccc from "*" to "#"; every confirm and Csc1 prefix then shows "#" and grows from
  // 10 to 12 points.
  QTest::keyClick(fccc, Qt::Key_Down); // "*" -> "#"
  QCOMPARE(fccc->currentText(), QStringLiteral("#"));
  for (const char *k : {"prefix_Cfk1", "prefix_Cfk2", "prefix_Cfk3", "prefix_Cfk4", "prefix_Csc1"}) {
    QCOMPARE(f.find<QLabel>(QLatin1String(k))->text(), QStringLiteral("#"));
    QCOMPARE(f.find<QLabel>(QLatin1String(k))->font().pointSize(), 12);
  }
}

void TestMainWindow::quickPanelBothWays() {
  Fixture f;
  ParameterSet &p = f.w->params();
  // Copy -> parameter at once, and the page follows.
  QTest::keyClicks(f.find<QLineEdit>(QStringLiteral("qp_Tci1")), QStringLiteral("0601"));
  QCOMPARE(p.text(QStringLiteral("Tci1")), QStringLiteral("0601"));
  QCOMPARE(f.find<QLineEdit>(QStringLiteral("Tci1"))->text(), QStringLiteral("0601"));
  QTest::mouseClick(f.find<QCheckBox>(QStringLiteral("qp_Chk1")), Qt::LeftButton);
  QVERIFY(p.flag(QStringLiteral("Chk1")));
  QTest::mouseClick(f.find<QRadioButton>(QStringLiteral("qp_Serv_2")), Qt::LeftButton);
  QCOMPARE(p.value(QStringLiteral("Serv")), 2);
  auto *ale1 = f.find<QComboBox>(QStringLiteral("qp_Ale1"));
  ale1->setFocus();
  // Up in the copy of Ale1 gives the value 10 at once.
  QTest::keyClick(ale1, Qt::Key_Up);
  QCOMPARE(p.value(QStringLiteral("Ale1")), 10);

  // Parameter -> copy on the refresh of the information tick.
  p.setText(QStringLiteral("Tci9"), QStringLiteral("112"));
  p.setFlag(QStringLiteral("Para"), true);
  p.setValue(QStringLiteral("Tim1"), 11);
  // Blck 3 has only a hidden option, so no quick-panel radio may be checked and the value itself
  // must stay 3.
  p.setValue(QStringLiteral("Blck"), 3);    // kept, but no visible option selected
  // With no device the window's information tick drives the parameter-to-copy refresh; a 10 ms
  // interval makes it come soon enough for QTRY.
  f.w->informationTimer()->setInterval(10); // the window's own tick (no device)
  QTRY_COMPARE(f.find<QLineEdit>(QStringLiteral("qp_Tci9"))->text(), QStringLiteral("112"));
  QVERIFY(f.find<QCheckBox>(QStringLiteral("qp_Para"))->isChecked());
  // Tim1 set to 11 shows as "--" in the quick-panel list.
  QCOMPARE(f.find<QComboBox>(QStringLiteral("qp_Tim1"))->currentText(), QStringLiteral("--"));
  for (int i = 0; i < 3; ++i)
    QVERIFY(!f.find<QRadioButton>(QStringLiteral("qp_Blck_%1").arg(i))->isChecked());
  QCOMPARE(p.value(QStringLiteral("Blck")), 3);
}

// By these rows the extension check ignores case and surrounding blanks; an empty name queues an
// empty answer, which stands for cancelling the dialog.
void TestMainWindow::openRules_data() {
  QTest::addColumn<QString>("name"); // file name in the program folder, "" = cancel
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("loaded");
  QTest::newRow("upper") << "first.DOR"
                         << "" << true;
  QTest::newRow("mixed case") << "first.dOr"
                              << "" << true;
  QTest::newRow("blanks around") << "first. dor "
                                 << "" << true;
  QTest::newRow("other extension") << "first.txt"
                                   << "File not for TolmaSet" << false;
  QTest::newRow("cancel") << ""
                          << "File not selected" << false;
}

void TestMainWindow::openRules() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  QFETCH(bool, loaded);
  Fixture f;
  ParameterSet other;
  other.setText(QStringLiteral("Tci3"), QStringLiteral("777"));
  // The file is written from a separate ParameterSet holding Tci3 "777", so a loaded file is told
  // apart from the window's own values.
  const QString path = name.isEmpty() ? QString() : f.home.file(name);
  if (!path.isEmpty())
    QVERIFY(WriteSettingsFile(path, other));
  f.prompts.openAnswers << path;
  f.w->fileOpen();
  QCOMPARE(f.prompts.fileRequests.first().title, QStringLiteral("Open file with Alarm settings"));
  QCOMPARE(f.prompts.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(f.w->params().text(QStringLiteral("Tci3")), loaded ? QStringLiteral("777") : QString());
  QCOMPARE(f.w->settingsFileName(), loaded ? path : QString());
  // Whether loaded or not, the page's field must show what the parameter holds.
  QCOMPARE(f.find<QLineEdit>(QStringLiteral("Tci3"))->text(), f.w->params().text(QStringLiteral("Tci3")));
  if (loaded)
    QVERIFY(f.find<QLabel>(QStringLiteral("StatusPanel2"))->text().endsWith(name));
}

// A file that cannot be read does not become the current one: Save goes on
// writing the file the parameters came from, never over the unreadable one.
void TestMainWindow::failedOpenKeepsTheFileName() {
  Fixture f;
  const QString good = f.home.file(QStringLiteral("good.DOR"));
  const QString broken = f.home.file(QStringLiteral("broken.DOR"));
  ParameterSet p;
  p.setText(QStringLiteral("Tci3"), QStringLiteral("777"));
  QVERIFY(WriteSettingsFile(good, p));
  writeFile(broken, "not a settings file");
  // The two answers are taken in order: the first open gets the good file, the second the broken
  // one.
  f.prompts.openAnswers << good << broken;
  f.w->fileOpen();
  QCOMPARE(f.w->settingsFileName(), good);
  f.w->fileOpen();
  QCOMPARE(f.prompts.messages.size(), 1);
  // The single message starts with the path of the file that could not be read.
  QVERIFY(f.prompts.messages.first().text.startsWith(broken));
  QCOMPARE(f.w->settingsFileName(), good);
  QVERIFY(f.find<QLabel>(QStringLiteral("StatusPanel2"))->text().endsWith(QStringLiteral("good.DOR")));
  QCOMPARE(f.w->params().text(QStringLiteral("Tci3")), QStringLiteral("777"));

  f.w->params().setText(QStringLiteral("Tci3"), QStringLiteral("778"));
  f.w->fileSave();
  // Save after the failed open writes the good file only; the broken one keeps its bytes.
  QCOMPARE(readFile(broken), QByteArray("not a settings file"));
  ParameterSet back;
  QVERIFY(ReadSettingsFile(good, back));
  QCOMPARE(back.text(QStringLiteral("Tci3")), QStringLiteral("778"));
}

void TestMainWindow::saveAsReplaceQuestion() {
  Fixture f;
  const QString path = f.home.file(QStringLiteral("kept.DOR"));
  writeFile(path, "old");
  f.w->params().setText(QStringLiteral("Tci1"), QStringLiteral("5"));

  // No: the dialog comes again; cancelling it leaves no name and the file as it was.
  f.prompts.saveAnswers << path;
  // Answering No to the replace question brings the file dialog again, so two file requests are
  // counted while the file and the name stay unchanged.
  f.prompts.askAnswers << false;
  f.w->fileSaveAs();
  QCOMPARE(f.prompts.questions, QStringList{QStringLiteral("Replace file ?")});
  QCOMPARE(f.prompts.fileRequests.size(), 2);
  QCOMPARE(readFile(path), QByteArray("old"));
  QCOMPARE(f.w->settingsFileName(), QString());

  // Yes: written; a later Save writes the same file without asking.
  f.prompts.saveAnswers << path;
  f.prompts.askAnswers << true;
  f.w->fileSaveAs();
  // Answering Yes writes the file over "old", and the old bytes are gone.
  QCOMPARE(readFile(path).size(), 6000);
  f.w->params().setText(QStringLiteral("Tci1"), QStringLiteral("6"));
  f.w->fileSave();
  ParameterSet back;
  QVERIFY(ReadSettingsFile(path, back));
  QCOMPARE(back.text(QStringLiteral("Tci1")), QStringLiteral("6"));
  // Three requests in all: the later Save wrote the chosen file without a dialog.
  QCOMPARE(f.prompts.fileRequests.size(), 3);
}

void TestMainWindow::commandLineFile_data() {
  // "@" in arg is replaced by the test's own folder; "@" as message becomes that full path, so the
  // message must start with the file's name.
  QTest::addColumn<QString>("arg"); // "@" stands for a folder of the test
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("read");
  QTest::newRow("short") << "a.DOR"
                         << "No file was selected" << false;
  QTest::newRow("not dor") << "@/settings.txt"
                           << "Selected file is not settings for Devar Odor edorudezovav" << false;
  QTest::newRow("lower dor") << "@/cmdline.dor"
                             << "" << true;
  QTest::newRow("unreadable") << "@/broken.DOR"
                              << "@" << false; // the read error, naming the file
}

// Only a file that was read becomes the current settings file; otherwise
// Save asks for a name instead of writing over what the argument named.
void TestMainWindow::commandLineFile() {
  QFETCH(QString, arg);
  QFETCH(QString, message);
  QFETCH(bool, read);
  // The argument's file lives in its own folder, apart from the fixture's program folder.
  TempHome dir; // where the file lives
  if (arg.startsWith(QLatin1Char('@'))) {
    arg = dir.path() + arg.mid(1);
    ParameterSet p;
    p.setText(QStringLiteral("Tci5"), QStringLiteral("42"));
    // Only rows expected to load get a real settings file; the others get the text "notes", which
    // must survive.
    if (read)
      QVERIFY(WriteSettingsFile(arg, p));
    else
      writeFile(arg, "notes");
  }
  if (message == QLatin1String("@"))
    message = arg;
  Fixture f({arg});
  const QStringList shown = f.prompts.messageTexts();
  if (message.isEmpty()) {
    QCOMPARE(shown, QStringList());
  } else {
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown.first().startsWith(message), qPrintable(shown.first()));
  }
  QCOMPARE(f.w->settingsFileName(), read ? arg : QString());
  if (read) {
    QCOMPARE(f.w->params().text(QStringLiteral("Tci5")), QStringLiteral("42"));
    return;
  }
  // With no current file, Save asks for a name; no answer is queued, and any file the argument
  // named must keep its "notes".
  f.w->fileSave(); // asks for a name (cancelled here)
  QCOMPARE(f.prompts.fileRequests.size(), 1);
  if (QFileInfo::exists(arg))
    QCOMPARE(readFile(arg), QByteArray("notes"));
}

void TestMainWindow::firstStartCreatesConfigAndLog() {
  Fixture f;
  const QByteArray ini = readFile(f.home.file(QStringLiteral("Config.ini")));
  QVERIFY(ini.contains("USB=1\r\n"));
  QVERIFY(ini.contains("Lang=English.lng\r\n"));
  QVERIFY(ini.contains("LOGFILE=1\r\n"));
  QVERIFY(f.w->log().LoggingOn());
  QCOMPARE(f.w->action(QStringLiteral("LogFile1"))->text(), QStringLiteral("LogFile is enable"));
  QVERIFY(f.w->windowTitle().startsWith(QStringLiteral("REZO  Tolma elevatorphone setting   V")));
  QVERIFY(f.prompts.messages.isEmpty());

  // Closing asks to save, rewrites Config.ini with the window's values and ends the log.
  f.w->move(40, 30);
  f.w->close();
  QCOMPARE(f.prompts.questions, QStringList{QStringLiteral("Want you save the data with the settings?")});
  const QByteArray closed = readFile(f.home.file(QStringLiteral("Config.ini")));
  QVERIFY(closed.contains("Width=" + QByteArray::number(f.w->width()) + "\r\n"));
  const QByteArray log = readFile(f.home.file(QStringLiteral("LOG_comm_file.TXT")));
  // The log opens with the start banner, holds the form-size line and closes with the report-ended
  // banner.
  QVERIFY(log.startsWith(">>>> Start Report <<<<\r\n========================\r\n"));
  QVERIFY(log.contains("Size of form\r\n"));
  QVERIFY(log.endsWith("========================\r\n>>> Report ended <<<\r\n"));
}

// (The stored window size and place: tst_layout.)
void TestMainWindow::configValuesAtStart() {
  {
    // LOGFILE=0 in Config.ini keeps logging off and creates no log file at all.
    Fixture f({}, configWith("Lang=English.lng\r\nLOGFILE=0\r\n",
                             "Left=20\r\nTop=25\r\nHeight=600\r\nWidth=1000\r\n"));
    QVERIFY(!f.w->log().LoggingOn());
    QVERIFY(!QFile::exists(f.home.file(QStringLiteral("LOG_comm_file.TXT"))));
    QCOMPARE(f.w->action(QStringLiteral("LogFile1"))->text(), QStringLiteral("LogFile is disable"));
  }
  {
    // A broken SIZE value takes its default instead of stopping start-up.
    Fixture f({}, configWith("LOGFILE=1\r\n", "Left=5\r\nTop=5\r\nHeight=600\r\nWidth=abc\r\n"));
    QVERIFY(f.w->log().LoggingOn());
    QVERIFY(f.prompts.messages.isEmpty());
  }
}

void TestMainWindow::logSwitch() {
  Fixture f;
  const QString logPath = f.home.file(QStringLiteral("LOG_comm_file.TXT"));
  // At first start the log is on, so one toggle turns it off and writes the disable banner after
  // the earlier lines.
  f.w->toggleLogFile();
  QVERIFY(!f.w->log().LoggingOn());
  QCOMPARE(f.w->action(QStringLiteral("LogFile1"))->text(), QStringLiteral("LogFile is disable"));
  const QByteArray off = readFile(logPath);
  QVERIFY(off.contains("Size of form"));
  QVERIFY(off.endsWith("========================\r\n>>> Disable report <<<\r\n"));

  // Turning it on again starts a new period whose file no longer holds the earlier lines; closing
  // adds "Program close" and stores LOGFILE=1.
  f.w->toggleLogFile(); // a new period replaces the old lines
  QCOMPARE(f.w->action(QStringLiteral("LogFile1"))->text(), QStringLiteral("LogFile is enable"));
  f.w->close();
  const QByteArray on = readFile(logPath);
  QVERIFY(!on.contains("Size of form"));
  QVERIFY(!on.contains("Disable report"));
  QVERIFY(on.contains("Program close\r\n"));
  QVERIFY(readFile(f.home.file(QStringLiteral("Config.ini"))).contains("LOGFILE=1\r\n"));
}

void TestMainWindow::languageSwitch() {
  Fixture f;
  // The file holds only a few keys; every key it lacks must keep its English text.
  writeFile(f.home.file(QStringLiteral("Cesky.lng")),
            "[Menu]\r\n1=Soubor\r\n46=Protokol vypnut\r\n[Tree]\r\n8=Volba\r\n[Message]\r\n3=Nevybrano\r\n"
            "[Main]\r\n6=s\r\n[Page10]\r\n1=Tisnove volani\r\n[Page5]\r\n3=Rozpojenim\r\n"
            "[Page2]\r\n2=Az pet komunikatoru na lince.\r\n");
  // The menu is filled at start-up: a second window sees the file.
  f.w->close();
  // The language menu is filled at start-up, so the first window is closed and destroyed before a
  // second one is built over the same folder and prompts.
  f.w.reset();
  MainWindow::Options o;
  o.prompts = &f.prompts;
  f.w = std::make_unique<MainWindow>(o);
  f.w->show();
  QAction *first = f.w->action(QStringLiteral("az11"));
  QCOMPARE(first->text(), QStringLiteral("Cesky"));
  // With one language file only the first slot, az11, is visible.
  QVERIFY(!f.w->action(QStringLiteral("a11"))->isVisible());
  QVERIFY(!first->isChecked()); // English is in use, and has no file here
  // Node 7 is selected before switching so the title label must be retranslated in place.
  f.w->selectNode(7);
  first->trigger();
  QVERIFY(first->isChecked()); // the mark shows the language in use
  QCOMPARE(f.w->languageFile(), f.home.file(QStringLiteral("Cesky.lng")));
  QCOMPARE(f.w->findChild<QMenu *>(QStringLiteral("File1"))->title(), QStringLiteral("Soubor"));
  QCOMPARE(f.w->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("Volba"));
  QCOMPARE(f.w->findChild<QComboBox *>(QStringLiteral("Ots1"))->itemText(0), QStringLiteral("s"));
  // Communicator1 has no key in the file and keeps its English title.
  QCOMPARE(f.w->findChild<QMenu *>(QStringLiteral("Communicator1"))->title(), QStringLiteral("Communicator"));
  // A quick-panel group caption, an option caption on its page and in the
  // quick panel, and the parallel-mode explanation, where keys the file
  // lacks keep their English lines.
  auto *emergencyBox =
      qobject_cast<QGroupBox *>(f.w->findChild<QWidget *>(QStringLiteral("qp_Tci1"))->parentWidget());
  QVERIFY(emergencyBox);
  QCOMPARE(emergencyBox->title(), QStringLiteral("Tisnove volani"));
  QCOMPARE(f.w->findChild<QRadioButton *>(QStringLiteral("Blck_1"))->text(), QStringLiteral("Rozpojenim"));
  QCOMPARE(f.w->findChild<QRadioButton *>(QStringLiteral("qp_Blck_1"))->text(), QStringLiteral("Rozpojenim"));
  // The tooltip of Blck_0 has no key in the file and stays English.
  QCOMPARE(f.w->findChild<QRadioButton *>(QStringLiteral("Blck_0"))->toolTip(),
           QStringLiteral("Blocking of dialing from Pushbutton 2 is done by shorting the terminals"));
  const QString explanation =
      f.w->findChild<QPlainTextEdit *>(QStringLiteral("Memo_parallel"))->toPlainText();
  // The explanation starts with the translated line and goes on in English where the file has
  // nothing.
  QVERIFY2(explanation.startsWith(QLatin1String("Az pet komunikatoru na lince. In parallel mode every")),
           qPrintable(explanation));
  f.prompts.messages.clear();
  // With no open answer queued the dialog is cancelled, and the cancel message comes in the new
  // language.
  f.w->fileOpen(); // cancelled: the message in the new language
  QCOMPARE(f.prompts.messageTexts(), QStringList{QStringLiteral("Nevybrano")});
  f.w->close();
  QVERIFY(readFile(f.home.file(QStringLiteral("Config.ini"))).contains("Lang=Cesky.lng\r\n"));
}

void TestMainWindow::languageMenuTakesElevenFiles() {
  TempHome home;
  // Twelve language files, L00 to L11, for eleven menu slots.
  for (int i = 0; i < 12; ++i)
    writeFile(home.file(QStringLiteral("L%1.lng").arg(i, 2, 10, QLatin1Char('0'))), "[Menu]\r\n1=F\r\n");
  FakePrompts prompts;
  MainWindow::Options o;
  o.prompts = &prompts;
  MainWindow w(o);
  w.show();
  int visible = 0;
  QStringList captions;
  for (const char *n : {"az11", "a11", "a21", "a31", "a41", "a51", "a61", "a71", "a81", "a91", "a01"}) {
    QAction *a = w.action(QLatin1String(n));
    visible += a->isVisible();
    captions << a->text();
  }
  // All eleven slots are visible, the first shows L00 without its extension, and the twelfth file,
  // L11, gets no slot.
  QCOMPARE(visible, 11);
  QCOMPARE(captions.first(), QStringLiteral("L00"));
  QVERIFY(!captions.contains(QStringLiteral("L11")));
}

void TestMainWindow::aboutAndHelp() {
  QCOMPARE(formatVersionText(QStringLiteral("1.2.3.4")), QStringLiteral("1.02.03.04"));
  QCOMPARE(formatVersionText(QStringLiteral("1.2.3.4")).left(4), QStringLiteral("1.02"));
  Fixture f;
  auto *help = f.w->findChild<HelpDialog *>(QStringLiteral("TForm3"));
  QCOMPARE(help->text(),
           QStringLiteral("Control program using the right mouse button.In a field such as time, treewiev "
                          "settings,and automatic day / night mode features can be used in the hidden "
                          "menu, right-mouse button."));
  auto *about = f.w->findChild<AboutDialog *>(QStringLiteral("TForm2"));
  about->show();
  auto *version = about->findChild<QLabel *>(QStringLiteral("Label_version"));
  // The version label wraps the dialog's version text as "(V  " ... ")".
  QCOMPARE(version->text(), QStringLiteral("(V  ") + about->versionText() + QLatin1Char(')'));
  // The credits need the left button with Shift and Ctrl.
  QTest::mouseClick(about, Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
  QVERIFY(!about->creditsShown());
  QTest::mouseClick(about, Qt::LeftButton, Qt::ShiftModifier);
  QVERIFY(!about->creditsShown());
  QTest::mouseClick(about, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
  QVERIFY(about->creditsShown());
  // The credits hide themselves; the 30 s limit leaves ample room over the 2.5 s they stay.
  QTRY_VERIFY_WITH_TIMEOUT(!about->creditsShown(), 30000); // shown for 2.5 s
  about->hide();
}

// The real message boxes: a question asked with No as the default is
// answered No by Enter; the stop question shows the stop icon.
void TestMainWindow::questionsOfTheRealDialogs() {
  // WidgetPrompts shows real message boxes, so each answer must come from a key press inside the
  // box's own event loop.
  WidgetPrompts prompts;
  struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool defaultIsNo = false;
  } seen;
  // The zero timer is set before the modal call and fires inside it, when the box is the active
  // modal widget; it records the icon and default button, then presses Return.
  auto pressEnter = [&seen] {
    QTimer::singleShot(0, [&seen] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      if (!box)
        return;
      seen.icon = box->icon();
      seen.defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
      QTest::keyClick(box, Qt::Key_Return);
    });
  };
  pressEnter();
  // With true as the last argument No is the default, so Enter answers No and ask returns false.
  QVERIFY(!prompts.ask(nullptr, QStringLiteral("Rewrite ?"), QStringLiteral("Overwrite?"), true));
  QCOMPARE(seen.icon, QMessageBox::Question);
  QVERIFY(seen.defaultIsNo);
  pressEnter();
  // The stop question shows the critical icon, and Enter still answers No.
  QVERIFY(!prompts.askStop(nullptr, QStringLiteral("Firmware"), QStringLiteral("Upgrade?")));
  QCOMPARE(seen.icon, QMessageBox::Critical);
  QVERIFY(seen.defaultIsNo);
  pressEnter();
  // With false as the last argument Enter answers yes, so ask returns true.
  QVERIFY(prompts.ask(nullptr, QStringLiteral("Save file"), QStringLiteral("Save?"), false));
}

// The outputs' entries look alike: each group stands under its output's
// name from the language file.
void TestMainWindow::outputHeadings() {
  Fixture f;
  // Node 12 holds the output groups; processing events lets their layout settle before heights are
  // compared.
  f.w->selectNode(12);
  QCoreApplication::processEvents();
  const struct {
    const char *heading, *first, *text;
  } groups[] = {{"heading_Oio3", "Oio3", "Output 1"},
                {"heading_Oio6", "Oio6", "Output 2"},
                {"heading_Oos4", "Oos4", "Output 4"},
                {"heading_Oip6", "Oip6", "Output 3"}};
  int above = -1;
  for (const auto &g : groups) {
    auto *heading = f.find<QLabel>(QLatin1String(g.heading));
    QVERIFY(heading);
    QCOMPARE(heading->text(), QLatin1String(g.text));
    auto *first = f.find<QWidget>(QLatin1String(g.first));
    // Each heading shares a parent with its group's first field and stands above it.
    QVERIFY(heading->parentWidget() == first->parentWidget());
    QVERIFY(heading->y() < first->y());
    // Headings on one page must come in order down the page; the Oip6 group starts a page of its
    // own, so its position is not compared with the previous group.
    if (QLatin1String(g.first) != QLatin1String("Oip6")) { // page 13 starts again
      QVERIFY(heading->y() > above);
      above = first->y();
    }
  }
}

// QTEST_MAIN builds the application and runs each slot in order, each with its own fixture.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
