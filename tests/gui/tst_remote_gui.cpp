// Remote programming through the window, against the simulated LineBox in
// virtual time: the connect dialog's filters and enabling, a whole session
// (connect, read, compare, write, disconnect) through the menus and
// dialogs, and closing the window while the line is up.

#include "device/PortFactory.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "gui/TextBinder.h"
#include "gui/remote/CompareDialog.h"
#include "gui/remote/ConnectDialog.h"
#include "gui/remote/RemoteControl.h"
#include "gui/remote/TransferDialogs.h"
#include "link/Blocks.h"
#include "sim/SimCommunicator.h"
#include "sim/SimLineBox.h"
#include "sim/SimPort.h"
#include "support/EngineDriver.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Generous real-time limits: they end as soon as the condition holds.
constexpr int kWaitMs = 60000;

// Steps the window's remote engine in virtual time: on every turn of the
// event loop the clock jumps to the next thing that can happen.
class VirtualPump : public QObject {
public:
  // A zero-interval timer fires on every pass of the event loop, so turn() runs whenever the loop
  // is otherwise idle, including inside the modal loops of dialogs.
  VirtualPump(RemoteControl &remote, VirtualClock &clock) : m_remote(remote), m_clock(clock) {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
    m_timer.start();
  }

private:
  // Picks the earliest of the engine's next deadline and the port's next event, a negative value
  // meaning there is none. For example, a deadline at 5000 us and data at 3000 us moves the clock
  // to 3000. With neither pending, the clock stays still and nothing is stepped.
  void turn() {
    Engine *e = m_remote.activeEngine();
    qint64 next = e->nextDeadlineUs();
    BytePort *port = e->port();
    if (port) {
      const qint64 rx = port->nextEventUs();
      // The port's time is used only when it exists and comes before the deadline, or when there
      // is no deadline.
      if (rx >= 0 && (next < 0 || rx < next))
        next = rx;
    }
    if (next < 0)
      return;
    // The clock moves first so that the poll and the engine step both see the new time. The port
    // is polled before the step, so bytes that arrive at that moment are there when the engine
    // acts.
    m_clock.advanceToUs(next);
    if (port)
      port->poll();
    m_remote.stepActive();
  }
  RemoteControl &m_remote;
  VirtualClock &m_clock;
  QTimer m_timer;
};

struct Fixture {
  // Resetting the simulated devices gives each test a fresh LineBox. The window's remote engine
  // runs on this fixture's virtual clock, which the pump then drives.
  explicit Fixture(const QString &lineBox = QStringLiteral("sim:linebox?persist=0")) {
    sim::resetSimDevices();
    MainWindow::Options o;
    o.prompts = &prompts;
    o.lineBoxUri = lineBox;
    o.remoteClock = &clock;
    w = std::make_unique<MainWindow>(o);
    w->show();
    QApplication::setActiveWindow(w.get());
    // The pump is built after the window because it holds a reference to the window's remote
    // control.
    pump = std::make_unique<VirtualPump>(w->remote(), clock);
  }
  // The pump goes first so that no turn can step a destroyed window's engine; the simulated
  // devices are reset only after the window has released them.
  ~Fixture() {
    pump.reset();
    w.reset();
    sim::resetSimDevices();
  }
  QAction *act(const char *name) const { return w->action(QLatin1String(name)); }
  template <class T> T *child(const char *name) const { return w->findChild<T *>(QLatin1String(name)); }
  // The status panel field shows the window's mode, "Local" or "Remote".
  QString modeField() const { return child<QLabel>("StatusPanel4")->text(); }
  RemoteConnection &remote() const { return w->remote().connection(); }

  // Runs the modal dialog the action opens; work() acts in it. Whatever
  // work() leaves open is closed, so a failed check never hangs the test.
  void inDialog(const char *actionName, const char *dialogName, const std::function<void(QDialog *)> &work) {
    // Queued before the trigger, so it runs inside the modal loop the action starts and finds the
    // dialog already visible. The scope guard rejects the dialog on every way out of work(),
    // including early returns. If the action opened no dialog, the callback runs later, finds none
    // and does nothing.
    QTimer::singleShot(0, w.get(), [this, dialogName, work] {
      QDialog *d = w->findChild<QDialog *>(QLatin1String(dialogName));
      auto closer = qScopeGuard([d] {
        if (d && d->isVisible())
          d->reject();
      });
      if (d && d->isVisible())
        work(d);
    });
    act(actionName)->trigger();
  }

  // Connect to communicator: Select the simulated LineBox, dial, wait for the connection.
  bool connect(const QString &number = QStringLiteral("0612345")) {
    bool connected = false;
    // Each early return leaves connected false; the guard in inDialog then closes the dialog.
    inDialog("Connect1", "TForm10", [&](QDialog *d) {
      auto *combo = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
      // Exactly one LineBox is expected in the list; any other count stops here.
      if (combo->count() != 1)
        return;
      combo->setCurrentIndex(0);
      // setCurrentIndex does not emit activated, so it is emitted by hand, as a user's choice
      // would emit it.
      Q_EMIT combo->activated(0);
      QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
      auto *connectButton = d->findChild<QPushButton *>(QStringLiteral("Button4"));
      // The connect button appears only once the chosen LineBox is open, which the pump brings
      // about in virtual time.
      if (!QTest::qWaitFor([&] { return connectButton->isVisible(); }, kWaitMs))
        return;
      QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("Edit1")), number);
      // Whether the button is enabled depends on the number and password fields, as
      // connectDialogFields shows.
      if (!connectButton->isEnabled())
        return;
      QTest::mouseClick(connectButton, Qt::LeftButton);
      // Success needs both conditions: the dialog closed itself, and the connection reached
      // Connected.
      connected = QTest::qWaitFor([&] { return !d->isVisible(); }, kWaitMs) &&
                  remote().state() == RemoteConnection::State::Connected;
    });
    return connected;
  }

  TempHome home;
  FakePrompts prompts;
  VirtualClock clock;
  std::unique_ptr<MainWindow> w;
  std::unique_ptr<VirtualPump> pump;
};

// Decodes the simulated LineBox's remote memory into a ParameterSet, giving what the communicator
// holds for comparison with the window's values.
ParameterSet remoteMemory() {
  ParameterSet p;
  ReadAlarmBlock(sim::simLineBox()->remote().memory(), p);
  return p;
}

} // namespace

class TestRemoteGui : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void connectDialogFields_data();
  void connectDialogFields();
  void connectDialogPreselection();
  void namedDeviceIsNoLineBox();
  void sessionThroughTheDialogs();
  void cancelDuringGsmPause();
  void closingWhileConnected();
};

// --------------------------------------------------------------- connect dialog

void TestRemoteGui::connectDialogFields_data() {
  // The first three columns are typed into the fields; the rest are the expected field texts and
  // whether Connect is enabled.
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("parallel");
  QTest::addColumn<QString>("numberShown");
  QTest::addColumn<QString>("passwordShown");
  QTest::addColumn<QString>("parallelShown");
  QTest::addColumn<bool>("connectEnabled");
  QTest::newRow("number and password") << "0612345"
                                       << "5738"
                                       << ""
                                       << "0612345"
                                       << "5738"
                                       << "" << true;
  // "06hxkpr" shows as "06*#PR": h becomes *, k becomes #, p and r become capitals, and x is
  // dropped.
  QTest::newRow("h k p r translated, x dropped") << "06hxkpr"
                                                 << "5738"
                                                 << ""
                                                 << "06*#PR"
                                                 << "5738"
                                                 << "" << true;
  QTest::newRow("star hash kept, blanks dropped") << "0 6*#"
                                                  << "5738"
                                                  << ""
                                                  << "06*#"
                                                  << "5738"
                                                  << "" << true;
  // Twenty digits typed, sixteen kept.
  QTest::newRow("number cut at 16") << "01234567890123456789"
                                    << "5738"
                                    << ""
                                    << "0123456789012345"
                                    << "5738"
                                    << "" << true;
  QTest::newRow("no number") << ""
                             << "5738"
                             << ""
                             << ""
                             << "5738"
                             << "" << false;
  // Three digits in the password leave Connect disabled although a number is present.
  QTest::newRow("password of 3") << "0612"
                                 << "573"
                                 << ""
                                 << "0612"
                                 << "573"
                                 << "" << false;
  QTest::newRow("password letters dropped") << "0612"
                                            << "5a7b38"
                                            << ""
                                            << "0612"
                                            << "5738"
                                            << "" << true;
  QTest::newRow("password cut at 4") << "0612"
                                     << "573812"
                                     << ""
                                     << "0612"
                                     << "5738"
                                     << "" << true;
  QTest::newRow("parallel digit") << "0612"
                                  << "5738"
                                  << "x3"
                                  << "0612"
                                  << "5738"
                                  << "3" << true;
  // Only one digit is kept in the parallel field: typing "34" leaves "3".
  QTest::newRow("parallel one digit") << "0612"
                                      << "5738"
                                      << "34"
                                      << "0612"
                                      << "5738"
                                      << "3" << true;
}

// Tests the dialog on its own, against a RemoteConnection driven by an EngineDriver rather than by
// a window.
void TestRemoteGui::connectDialogFields() {
  QFETCH(QString, number);
  QFETCH(QString, password);
  QFETCH(QString, parallel);
  sim::resetSimDevices();
  TempHome home;
  VirtualClock clock;
  RemoteConnection remote(clock);
  TextBinder texts;
  EngineDriver driver(remote, clock);
  QString error;
  QVERIFY(remote.selectLineBox(createPort(QStringLiteral("sim:linebox?persist=0"), &error, &clock)));
  // runUntil steps the engine in virtual time until the simulated LineBox reports it is open.
  QVERIFY(driver.runUntil([&] { return remote.lineBoxOpen(); }));

  ConnectDialog d(remote, texts, nullptr);
  // An empty result means the LineBox to preselect was in the list.
  QVERIFY(d.prepare({QStringLiteral("VORsim")}, QStringLiteral("VORsim"), QString()).isEmpty());
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  // Tells the dialog the LineBox is open, which makes the connect button visible.
  d.lineBoxOpened({});
  auto *connectButton = d.findChild<QPushButton *>(QStringLiteral("Button4"));
  QVERIFY(connectButton->isVisible());
  QVERIFY(!connectButton->isEnabled()); // no number yet
  auto *numberEdit = d.findChild<QLineEdit *>(QStringLiteral("Edit1"));
  auto *passwordEdit = d.findChild<QLineEdit *>(QStringLiteral("Edit2"));
  auto *parallelEdit = d.findChild<QLineEdit *>(QStringLiteral("Edit3"));
  // Cleared so that the typed characters are the field's whole content.
  passwordEdit->clear();
  QTest::keyClicks(numberEdit, number);
  QTest::keyClicks(passwordEdit, password);
  QTest::keyClicks(parallelEdit, parallel);
  QTEST(numberEdit->text(), "numberShown");
  QTEST(passwordEdit->text(), "passwordShown");
  QTEST(parallelEdit->text(), "parallelShown");
  QTEST(connectButton->isEnabled(), "connectEnabled");
  d.done(QDialog::Accepted);
}

// No LineBox is opened here; only prepare and the Select button are exercised.
void TestRemoteGui::connectDialogPreselection() {
  sim::resetSimDevices();
  VirtualClock clock;
  RemoteConnection remote(clock);
  TextBinder texts;
  ConnectDialog d(remote, texts, nullptr);
  const QStringList offered = {QStringLiteral("VOR111"), QStringLiteral("VOR222")};

  // The LineBox chosen last time is chosen again while it is listed.
  QVERIFY(d.prepare(offered, QStringLiteral("VOR222"), QStringLiteral("5738")).isEmpty());
  QCOMPARE(d.comboText(), QStringLiteral("VOR222"));
  QCOMPARE(d.selectedLineBox(), 1);
  QCOMPARE(d.findChild<QLineEdit *>(QStringLiteral("Edit2"))->text(), QStringLiteral("5738"));
  // Before a LineBox is selected and opened, the number panel and the connect button stay hidden.
  QVERIFY(d.findChild<QWidget *>(QStringLiteral("Panel2"))->isHidden());
  QVERIFY(d.findChild<QPushButton *>(QStringLiteral("Button4"))->isHidden());

  // One no longer listed is named for its message; nothing is chosen.
  QCOMPARE(d.prepare(offered, QStringLiteral("VOR999"), QString()), QStringLiteral("VOR999"));
  QCOMPARE(d.comboText(), QString());
  QCOMPARE(d.selectedLineBox(), -1);
  // Select without a choice does nothing.
  QSignalSpy select(&d, &ConnectDialog::selectRequested);
  QTest::mouseClick(d.findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
  QCOMPARE(select.count(), 0);
}

// The device URI names an alarm, not a LineBox, so Connect gives a message instead of opening the
// dialog.
void TestRemoteGui::namedDeviceIsNoLineBox() {
  Fixture f(QStringLiteral("sim:alarm?persist=0"));
  bool dialogShown = false;
  f.inDialog("Connect1", "TForm10", [&](QDialog *) { dialogShown = true; });
  // Lets the queued inDialog callback run; it finds no dialog, so work() is never called.
  QCoreApplication::processEvents();
  QVERIFY(!dialogShown);
  QCOMPARE(f.prompts.messages.size(), 1);
  QVERIFY(f.prompts.messages.first().text.contains(QStringLiteral("is no LineBox")));
  QVERIFY(f.act("Connect1")->isEnabled());
  // The LineBox menu stays hidden when no LineBox is open.
  QVERIFY(!f.child<QMenu>("N8")->menuAction()->isVisible());
}

// --------------------------------------------------------------- whole session

void TestRemoteGui::sessionThroughTheDialogs() {
  Fixture f;
  QVERIFY(f.act("Connect1")->isEnabled());
  QVERIFY(!f.act("readdata1")->isEnabled());
  QVERIFY(!f.act("Compare1")->isEnabled());
  QCOMPARE(f.modeField(), QStringLiteral("Local"));

  QVERIFY(f.connect());
  QCOMPARE(f.modeField(), QStringLiteral("Remote"));
  // The group box is hidden while the window is in remote mode and shown again after
  // disconnecting.
  QVERIFY(f.child<QWidget>("LMDGroupBox21")->isHidden());
  QVERIFY(!f.act("Connect1")->isEnabled());
  QVERIFY(f.act("readdata1")->isEnabled());
  QVERIFY(f.act("Writedata1")->isEnabled());
  QVERIFY(f.act("Unconnect1")->isEnabled());
  QVERIFY(!f.act("Compare1")->isEnabled());
  auto *lineBoxMenu = f.child<QMenu>("N8");
  QVERIFY(lineBoxMenu->menuAction()->isVisible());
  QCOMPARE(lineBoxMenu->title(), QStringLiteral("VORsim"));
  auto *connectionMenu = f.child<QMenu>("Connect2");
  QVERIFY(connectionMenu->menuAction()->isVisible());

  // Keep-alive cycles are counted; the menus show the counter and the time.
  QTRY_VERIFY_WITH_TIMEOUT(f.remote().keepAliveCycles() >= 2, kWaitMs);
  const int cycles = f.remote().keepAliveCycles();
  // Triggering the action writes the current cycle count into its own text.
  f.child<QAction>("Numberofrepeat1")->trigger();
  QCOMPARE(f.child<QAction>("Numberofrepeat1")->text(), QStringLiteral("Counter: %1").arg(cycles));
  // The connection time is refreshed when the menu is about to show, so that signal is emitted by
  // hand.
  Q_EMIT lineBoxMenu->aboutToShow();
  QCOMPARE(f.child<QAction>("imeofconnection1")->text(),
           QStringLiteral("Time of connection:  ") + f.remote().connectionTimeText());
  // Virtual time has passed since connecting, so the shown duration is not zero.
  QVERIFY(f.remote().connectionTimeText() != QStringLiteral("00:00:00"));

  // Read all three groups over a local value that differs from the communicator's.
  const QString remoteNumber = remoteMemory().text(QStringLiteral("Tci1"));
  f.w->params().setText(QStringLiteral("Tci1"), QStringLiteral("0612"));
  QVERIFY(remoteNumber != QStringLiteral("0612"));
  bool readClosedItself = false;
  QString reportPath;
  f.inDialog("readdata1", "TForm11", [&](QDialog *d) {
    auto *dialog = static_cast<RemoteReadDialog *>(d);
    // The report path is taken before the read starts.
    reportPath = dialog->report().path();
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    // Button1 is disabled once the read is running, so still being enabled means nothing started.
    if (d->findChild<QPushButton *>(QStringLiteral("Button1"))->isEnabled())
      return; // did not start
    readClosedItself = QTest::qWaitFor([&] { return !d->isVisible(); }, kWaitMs);
  });
  QVERIFY(readClosedItself);
  QVERIFY(f.prompts.messages.isEmpty());
  QCOMPARE(f.w->params().text(QStringLiteral("Tci1")), remoteNumber);
  QVERIFY(f.act("Compare1")->isEnabled());
  // The report goes into a "reports" folder under a name starting "LF-R-". Its text holds a
  // header, the commands sent prefixed by "> ", and an end line.
  QCOMPARE(QFileInfo(reportPath).dir().dirName(), QStringLiteral("reports"));
  QVERIFY(QFileInfo(reportPath).fileName().startsWith(QStringLiteral("LF-R-")));
  const QByteArray report = readFile(reportPath);
  QVERIFY(report.startsWith("Read report "));
  QVERIFY(report.contains("> ATDE8*10\r\n"));
  QVERIFY(report.contains("End of report "));
  // The keep-alive resumes once the dialog has closed.
  const int before = f.remote().keepAliveCycles();
  QTRY_VERIFY_WITH_TIMEOUT(f.remote().keepAliveCycles() > before, kWaitMs);

  // The comparison lists the number's first digit; the previous reading is kept.
  QStringList shown;
  f.inDialog("Compare1", "TForm7", [&](QDialog *d) {
    // The lines are read before Button3 closes the dialog.
    shown = static_cast<CompareDialog *>(d)->shownLines();
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);
  });
  QVERIFY(shown.size() >= 2);
  QVERIFY(shown.first().startsWith(QStringLiteral("Parameter")));
  QVERIFY(shown.join(u'\n').contains(QStringLiteral("/01  <")));
  // Comparing leaves the window's values as they were.
  QCOMPARE(f.w->params().text(QStringLiteral("Tci1")), QStringLiteral("0612"));

  // Write the telephone numbers only: the communicator takes the local number.
  bool writeClosedItself = false;
  f.inDialog("Writedata1", "TForm12", [&](QDialog *d) {
    // Only CheckBox4 and CheckBox5 stay checked.
    for (QCheckBox *c : d->findChildren<QCheckBox *>())
      if (c->objectName() != QLatin1String("CheckBox4") && c->objectName() != QLatin1String("CheckBox5"))
        c->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button1")), Qt::LeftButton);
    writeClosedItself = QTest::qWaitFor([&] { return !d->isVisible(); }, kWaitMs);
  });
  QVERIFY(writeClosedItself);
  QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messageTexts().join(u'\n')));
  // The communicator now holds the number set locally before the read.
  QCOMPARE(remoteMemory().text(QStringLiteral("Tci1")), QStringLiteral("0612"));

  // Disconnect: the line is hung up, the window is local again.
  f.act("Unconnect1")->trigger();
  // The hang-up takes several engine steps, so both the state and the mode field are waited for.
  QTRY_VERIFY_WITH_TIMEOUT(f.remote().state() == RemoteConnection::State::Idle, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(f.modeField(), QStringLiteral("Local"), kWaitMs);
  QVERIFY(f.child<QWidget>("LMDGroupBox21")->isVisibleTo(f.w.get()));
  QVERIFY(f.act("Connect1")->isEnabled());
  QVERIFY(!f.act("Unconnect1")->isEnabled());
  QVERIFY(!f.act("Compare1")->isEnabled());
  QVERIFY(!connectionMenu->menuAction()->isVisible());
  QVERIFY(!lineBoxMenu->menuAction()->isVisible());
  QVERIFY(f.remote().lineBoxOpen()); // kept for the next call
  bool hungUp = false;
  // The line counts as hung up if any command sent starts with "ATH".
  for (const auto &c : sim::simLineBox()->commands())
    hungUp = hungUp || c.text.startsWith("ATH");
  QVERIFY(hungUp);
}

// --------------------------------------------------------------- cancel

void TestRemoteGui::cancelDuringGsmPause() {
  Fixture f;
  bool closedAtOnce = false;
  f.inDialog("Connect1", "TForm10", [&](QDialog *d) {
    auto *combo = d->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    combo->setCurrentIndex(0);
    Q_EMIT combo->activated(0);
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button2")), Qt::LeftButton);
    auto *connectButton = d->findChild<QPushButton *>(QStringLiteral("Button4"));
    if (!QTest::qWaitFor([&] { return connectButton->isVisible(); }, kWaitMs))
      return;
    QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("Edit1")), QStringLiteral("0612345"));
    // CheckBox1 is checked before connecting, and the script then reaches the pause at step 5.
    d->findChild<QCheckBox *>(QStringLiteral("CheckBox1"))->setChecked(true);
    QTest::mouseClick(connectButton, Qt::LeftButton);
    // The dialled number is confirmed: the 5 s wait for the GSM gateway runs.
    if (!QTest::qWaitFor([&] { return f.remote().scriptStep() == 5; }, kWaitMs))
      return;
    // Button3 cancels while the pause is running; the dialog must close at once while the line is
    // still being taken down.
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("Button3")), Qt::LeftButton);
    closedAtOnce = !d->isVisible();
  });
  QVERIFY(closedAtOnce);
  QVERIFY(!f.act("Connect1")->isEnabled()); // until the line is down
  QTRY_VERIFY_WITH_TIMEOUT(f.remote().state() == RemoteConnection::State::Idle, kWaitMs);
  QVERIFY(f.act("Connect1")->isEnabled());
  QCOMPARE(f.modeField(), QStringLiteral("Local"));
  QVERIFY2(f.prompts.messages.isEmpty(), qPrintable(f.prompts.messageTexts().join(u'\n')));
  QVERIFY(f.remote().lineBoxOpen()); // the second Cancel keeps the LineBox
  QList<QByteArray> sent;
  for (const auto &c : sim::simLineBox()->commands())
    sent << c.text.trimmed();
  QVERIFY(!sent.contains("ATDEB")); // nothing after the pause
  // The session ends with the same four commands that the close sequence sends.
  QCOMPARE(sent.mid(sent.size() - 4), (QList<QByteArray>{"ATDE9", "ATDE9", "ATH", "AT@BASIC"}));
}

// --------------------------------------------------------------- closing

void TestRemoteGui::closingWhileConnected() {
  Fixture f;
  QVERIFY(f.connect());
  // Clears the recorded commands so that only those sent while closing are checked.
  sim::simLineBox()->clearObservations();

  // The window waits for the line to be hung up, saying so.
  QVERIFY(!f.w->close());
  QVERIFY(f.w->isVisible());
  auto *info = f.w->findChild<QDialog *>(QStringLiteral("TForm5"));
  QVERIFY(info->isVisible());
  QVERIFY(info->findChild<QLabel *>()->text().contains(QStringLiteral("Waiting for hanging line")));
  QVERIFY(f.prompts.questions.isEmpty()); // the save question comes after the hang-up
  // Once the line is hung up, the window closes itself, and the one question asked is the save
  // question.
  QTRY_VERIFY_WITH_TIMEOUT(!f.w->isVisible(), kWaitMs);
  QVERIFY(!info->isVisible());
  QCOMPARE(f.prompts.questions.size(), 1);
  QList<QByteArray> sent;
  for (const auto &c : sim::simLineBox()->commands())
    sent << c.text.trimmed();
  const QList<QByteArray> hangUp = {"ATDE9", "ATDE9", "ATH", "AT@BASIC"};
  // The size check guards mid(); on failure the message lists every command sent.
  QVERIFY2(sent.size() >= 4 && sent.mid(sent.size() - 4) == hangUp, sent.join(' ').constData());
}

QTEST_MAIN(TestRemoteGui)
#include "tst_remote_gui.moc"
