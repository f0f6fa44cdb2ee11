// The window against the simulated communicator in real time: identity,
// a write and a read through the menus (with the longest event-loop stall
// measured on the way), and a link that drops during a write.

#include "firmware/HexImage.h"
#include "gui/FirmwareDialog.h"
#include "gui/GuiTestSupport.h"
#include "gui/MainWindow.h"
#include "link/LocalLink.h"
#include "session/DeviceSession.h"
#include "sim/SimCommunicator.h"
#include "sim/SimLoader.h"
#include "sim/SimPort.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Records the largest gap between ticks of a 5 ms timer: how long the event
// loop was kept from running.
class StallMeter : public QObject {
public:
  StallMeter() {
    m_timer.setInterval(5);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      const qint64 now = m_clock.elapsed();
      m_max = std::max(m_max, now - m_last);
      m_last = now;
    });
    m_clock.start();
    m_timer.start();
  }
  qint64 maxGapMs() const { return m_max; }

private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_max = 0;
};

struct Fixture {
  explicit Fixture(const QString &uri) {
    sim::resetSimDevices();
    MainWindow::Options o;
    o.prompts = &prompts;
    o.deviceUri = uri;
    w = std::make_unique<MainWindow>(o);
    w->show();
    QApplication::setActiveWindow(w.get());
  }
  ~Fixture() { sim::resetSimDevices(); }
  QAction *act(const char *name) const { return w->action(QLatin1String(name)); }
  TempHome home;
  FakePrompts prompts;
  std::unique_ptr<MainWindow> w;
};

// Real-time waits (the window's own timers drive the link): generous, as
// they end as soon as the condition holds and the machine may be loaded.
constexpr int kExchangeMs = 60000;

} // namespace

class TestWindowDevice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void writeAndReadThroughMenus();
  void unplugDuringWrite();
  void linkMessageOutsideTheEngineStep();
  void closingWhileLinkMessageShown();
  void destroyedWhileLinkMessagePending();
  void defaultValueAnsweredNo();
  void firmwareUpgradeThroughMenu();
  void moduleInStatusBar_data();
  void moduleInStatusBar();
  void deletedServiceTimeStaysZero();
  void simulatedCommunicatorOfferedAndLeft();
};

void TestWindowDevice::writeAndReadThroughMenus() {
  Fixture f(QStringLiteral("sim:alarm?persist=0&wire=1"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Readparameters1")->isEnabled(), kExchangeMs);
  QVERIFY(f.w->findChild<QLabel *>(QStringLiteral("StatusSimulated"))->isVisible());
  QCOMPARE(f.w->findChild<QLabel *>(QStringLiteral("Label_module"))->text(), QStringLiteral("Alarm"));
  QVERIFY(f.w->findChild<QLabel *>(QStringLiteral("StatusPanel1"))
              ->text()
              .startsWith(QStringLiteral("Firmware: 3.")));

  StallMeter stalls;
  QSignalSpy done(f.w.get(), &MainWindow::exchangeFinished);
  auto *tci1 = f.w->findChild<QLineEdit *>(QStringLiteral("Tci1"));
  f.w->selectNode(9);
  tci1->setFocus();
  QTest::keyClicks(tci1, QStringLiteral("0612h"));
  f.act("Writeparameters1")->trigger();
  QVERIFY(!f.act("Readparameters1")->isEnabled()); // busy
  QVERIFY(done.wait(kExchangeMs));
  QCOMPARE(done.last().at(1).toBool(), true);
  QVERIFY(f.w->lastOutcome().ok());
  QVERIFY(QFile::exists(f.w->lastOutcome().backupPath));
  // Success in plain words, for a while, with the backup's path at hand.
  QStatusBar *bar = f.w->statusBar();
  QCOMPARE(bar->currentMessage(), QStringLiteral("Parameters written"));
  QVERIFY(bar->toolTip().contains(QDir::toNativeSeparators(f.w->lastOutcome().backupPath)));
  QTRY_VERIFY_WITH_TIMEOUT(bar->currentMessage().isEmpty(), kExchangeMs);

  f.w->params().setText(QStringLiteral("Tci1"), QString());
  f.w->fileNew();
  QCOMPARE(tci1->text(), QString());
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Readparameters1")->isEnabled(), kExchangeMs);
  f.act("Readparameters1")->trigger();
  QVERIFY(done.wait(kExchangeMs));
  QCOMPARE(done.last().at(0).toBool(), true);
  QVERIFY(f.w->lastOutcome().ok());
  QCOMPARE(f.w->params().text(QStringLiteral("Tci1")), QStringLiteral("0612*"));
  QCOMPARE(tci1->text(), QStringLiteral("0612*"));
  QCOMPARE(bar->currentMessage(), QStringLiteral("Parameters read"));
  QVERIFY(f.prompts.messages.isEmpty());
  // The fields stay whole beside the note.
  for (QLabel *field : bar->findChildren<QLabel *>())
    if (field->isVisible())
      QVERIFY2(field->width() >= field->minimumSizeHint().width(), qPrintable(field->text()));
  QDir backups(f.home.file(QStringLiteral("backups")));
  QCOMPARE(backups.entryList({QStringLiteral("*.DOR")}).size(), 2);
  if (const QString shots = qEnvironmentVariable("TOLMASET_SHOTS_DIR"); !shots.isEmpty()) {
    f.w->resize(1280, 740);
    QCoreApplication::processEvents();
    f.w->grab().save(shots + QStringLiteral("/after-read.png"));
  }
  // Not a timing assertion: the figure is reported for the record.
  qInfo("longest event-loop stall during a write and a read with wire timing: %lld ms", stalls.maxGapMs());
}

void TestWindowDevice::unplugDuringWrite() {
  Fixture f(QStringLiteral("sim:alarm?persist=0&fault=unplug:100@write"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Writeparameters1")->isEnabled(), kExchangeMs);
  f.w->params().setText(QStringLiteral("Tci2"), QStringLiteral("99"));
  QSignalSpy done(f.w.get(), &MainWindow::exchangeFinished);
  f.act("Writeparameters1")->trigger();
  QVERIFY(done.wait(kExchangeMs));
  QCOMPARE(done.last().at(1).toBool(), false);
  QCOMPARE(f.prompts.messageTexts(),
           QStringList{QStringLiteral("Communication error - Devar Odor edorudezovav is not connect")});
  QCOMPARE(f.w->statusBar()->currentMessage(), QStringLiteral("Writing parameters failed"));
  QVERIFY(!f.w->device()->link().busy());
  QCOMPARE(f.w->params().text(QStringLiteral("Tci2")), QStringLiteral("99"));
  // The next ticks find no communicator: the commands go off and the identity is cleared.
  QTRY_VERIFY_WITH_TIMEOUT(!f.act("Readparameters1")->isEnabled(), kExchangeMs);
  QTRY_COMPARE_WITH_TIMEOUT(f.w->findChild<QLabel *>(QStringLiteral("Label_module"))->text(), QString(),
                            kExchangeMs);
}

// A message box runs an event loop of its own. Shown from inside the engine
// step that reported it, it would freeze the engine until it is closed; shown
// after the step, the exchange ends meanwhile.
void TestWindowDevice::linkMessageOutsideTheEngineStep() {
  Fixture f(QStringLiteral("sim:alarm?persist=0&fault=unplug:100@write"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Writeparameters1")->isEnabled(), kExchangeMs);
  QSignalSpy done(f.w.get(), &MainWindow::exchangeFinished);
  bool endedWhileShown = false;
  f.prompts.whileShown = [&](const QString &) {
    QEventLoop box; // the user leaves the box open for a while
    connect(f.w.get(), &MainWindow::exchangeFinished, &box, &QEventLoop::quit);
    QTimer::singleShot(kExchangeMs, &box, &QEventLoop::quit);
    box.exec();
    endedWhileShown = done.count() == 1;
  };
  f.act("Writeparameters1")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.messages.isEmpty(), kExchangeMs);
  QVERIFY(endedWhileShown);
  QVERIFY(!f.w->device()->link().busy());
}

// The window closes while the message box is open: the link goes away, and
// nothing of it may still be running underneath.
void TestWindowDevice::closingWhileLinkMessageShown() {
  Fixture f(QStringLiteral("sim:alarm?persist=0&fault=unplug:100@write"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Writeparameters1")->isEnabled(), kExchangeMs);
  f.prompts.whileShown = [&](const QString &text) {
    if (text.startsWith(QLatin1String("Communication error")))
      f.w->close(); // answers No to saving
  };
  f.act("Writeparameters1")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.messages.isEmpty(), kExchangeMs);
  QVERIFY(!f.w->device());
  QTest::qWait(1500); // what the link had queued would have run by now
  QCOMPARE(f.prompts.messages.size(), 1);
}

// A message reported just before the window goes away is dropped with it.
void TestWindowDevice::destroyedWhileLinkMessagePending() {
  Fixture f(QStringLiteral("sim:alarm?persist=0"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Writeparameters1")->isEnabled(), kExchangeMs);
  f.w->device()->link().callbacks().message(LinkMessage{LinkMessage::Kind::NotConnected});
  QVERIFY(f.prompts.messages.isEmpty()); // not inside the reporting call
  f.w.reset();
  QTest::qWait(50);
  QVERIFY(f.prompts.messages.isEmpty());
}

void TestWindowDevice::defaultValueAnsweredNo() {
  Fixture f(QStringLiteral("sim:alarm?persist=0"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Defaultvalue1")->isEnabled(), kExchangeMs);
  f.w->params().setText(QStringLiteral("Tci3"), QStringLiteral("5"));
  QSignalSpy done(f.w.get(), &MainWindow::exchangeFinished);
  // Each overwrites what the communicator keeps: asked first, Enter answers No.
  for (const char *command : {"Defaultvalue1", "Deleteresets1", "dELETE1"})
    f.act(command)->trigger(); // answered No
  QCOMPARE(
      f.prompts.questions,
      (QStringList{QStringLiteral("Do you want to overwrite the default settings in the Alarm communicator?"),
                   QStringLiteral("Do you want to delete the number of resets in the communicator?"),
                   QStringLiteral("Do you want to delete the time of service call in the communicator?")}));
  QCOMPARE(f.prompts.askedDefaultNo, (QList<bool>{true, true, true}));
  QCOMPARE(f.w->params().text(QStringLiteral("Tci3")), QStringLiteral("5"));
  QVERIFY(!f.w->device()->link().busy());
  QVERIFY(!done.wait(300));
}

// Two data records and the end record.
static QByteArray smallHex() {
  return hexRecord(0, 0x0000, QByteArray::fromHex("0102030405060708090A0B0C0D0E0F10")) +
         hexRecord(0, 0x0010, QByteArray::fromHex("1112131415161718")) + hexRecord(1, 0x0000, {});
}

// The menu hands the port to the firmware dialog and takes the link back
// afterwards: the image lands in the simulated flash (with "F" before "x",
// as the communicator reports firmware 3.8), and the identity query resumes.
void TestWindowDevice::firmwareUpgradeThroughMenu() {
  Fixture f(QStringLiteral("sim:alarm?persist=0"));
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Firmwareupgrade1")->isEnabled() && f.act("Readparameters1")->isEnabled(),
                           kExchangeMs);
  const QString hex = f.home.file(QStringLiteral("image.hex"));
  writeFile(hex, smallHex());
  f.prompts.openAnswers << hex;
  f.prompts.askAnswers << true;
  bool drove = false;
  QTimer::singleShot(0, f.w.get(), [&] {
    auto *dialog = f.w->findChild<FirmwareDialog *>(QStringLiteral("TForm4"));
    auto button = [dialog](const char *name) {
      return dialog->findChild<QPushButton *>(QLatin1String(name));
    };
    // A failing check returns from this inner function only, so the modal
    // dialog is closed below whatever happened and the test cannot hang.
    [&] {
      QVERIFY(dialog && dialog->isVisible());
      QTRY_VERIFY_WITH_TIMEOUT(button("Button1")->isEnabled(), kExchangeMs);
      QTest::mouseClick(button("Button1"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(button("Button2")->isEnabled(), kExchangeMs);
      QTest::mouseClick(button("Button2"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.messages.isEmpty(), kExchangeMs);
      QVERIFY(button("Button3")->isEnabled());
      QTest::mouseClick(button("Button3"), Qt::LeftButton);
      drove = true;
    }();
    if (dialog && dialog->isVisible())
      dialog->reject();
  });
  f.act("Firmwareupgrade1")->trigger(); // modal until Button3 closes it
  QVERIFY(drove);
  QCOMPARE(
      f.prompts.messageTexts(),
      QStringList{QStringLiteral("Download firmware to Devar Odor Edorudezovav is successfully complete")});
  FirmwareImage expected;
  QVERIFY(parseHexImage(smallHex(), &expected, nullptr));
  QCOMPARE(sim::simDevice(Module::Alarm)->loader().flash(), expected.flatten());
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Readparameters1")->isEnabled(), kExchangeMs);
}

// The USB field names the module that answered the identity query, or
// says that nothing did.
void TestWindowDevice::moduleInStatusBar_data() {
  QTest::addColumn<QString>("uri");
  QTest::addColumn<QString>("shown");
  QTest::newRow("alarm") << "sim:alarm?persist=0"
                         << "USB: OK-Alarm";
  QTest::newRow("option") << "sim:option?persist=0"
                          << "USB: OK-Option";
  QTest::newRow("switch") << "sim:switch?persist=0"
                          << "USB: OK-Switch";
  QTest::newRow("silent") << "sim:alarm?persist=0&fault=silent"
                          << "USB: no answer";
}

void TestWindowDevice::moduleInStatusBar() {
  QFETCH(QString, uri);
  QFETCH(QString, shown);
  Fixture f(uri);
  auto *usb = f.w->findChild<QLabel *>(QStringLiteral("StatusPanel0"));
  QTRY_COMPARE_WITH_TIMEOUT(usb->text(), shown, kExchangeMs);
  // And it stays so over the following ticks.
  QTest::qWait(2500);
  QCOMPARE(usb->text(), shown);
}

// After Delete time of service call the time shown stays what the
// communicator holds: 0, never the hours of the reply before the write.
void TestWindowDevice::deletedServiceTimeStaysZero() {
  Fixture f(QStringLiteral("sim:alarm?persist=0&hours=50"));
  auto *hours = f.w->findChild<QLabel *>(QStringLiteral("Edit_service"));
  QTRY_COMPARE_WITH_TIMEOUT(hours->text(), QStringLiteral("50"), kExchangeMs);
  QTRY_VERIFY_WITH_TIMEOUT(f.act("dELETE1")->isEnabled(), kExchangeMs);
  QStringList seen;
  QTimer sampler;
  connect(&sampler, &QTimer::timeout, [&] {
    if (seen.isEmpty() || seen.last() != hours->text())
      seen << hours->text();
  });
  sampler.start(5);
  QSignalSpy done(f.w.get(), &MainWindow::exchangeFinished);
  f.prompts.askAnswers << true;
  f.act("dELETE1")->trigger();
  QVERIFY(done.wait(kExchangeMs));
  QVERIFY(f.w->lastOutcome().ok());
  QTest::qWait(3500); // three information ticks with their identity replies
  QCOMPARE(seen, QStringList{QStringLiteral("0")});
}

// Nothing attached: the status bar says so and the Communicator menu
// offers a simulated communicator; the user goes back to the real device.
void TestWindowDevice::simulatedCommunicatorOfferedAndLeft() {
  const QString absent = QStringLiteral("tty:/nonexistent/ttyUSB9");
  Fixture f(absent);
  auto *device = f.w->findChild<QLabel *>(QStringLiteral("StatusSimulated"));
  QTRY_COMPARE_WITH_TIMEOUT(device->text(), QStringLiteral("No communicator attached"), kExchangeMs);
  QVERIFY(device->isVisible());
  auto *back = f.w->findChild<QAction *>(QStringLiteral("UseRealDevice1"));
  QVERIFY(!back->isVisible());

  f.w->findChild<QAction *>(QStringLiteral("TrySimOption"))->trigger();
  QVERIFY(f.w->device()->isSimulated());
  QCOMPARE(device->text(), QStringLiteral("Simulated communicator: Option"));
  QTRY_COMPARE_WITH_TIMEOUT(f.w->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(),
                            QStringLiteral("USB: OK-Option"), kExchangeMs);
  QTRY_VERIFY_WITH_TIMEOUT(f.act("Readparameters1")->isEnabled(), kExchangeMs);
  QVERIFY(back->isVisible());

  back->trigger();
  QCOMPARE(f.w->device()->uri(), absent);
  QVERIFY(!f.act("Readparameters1")->isEnabled());
  QTRY_COMPARE_WITH_TIMEOUT(device->text(), QStringLiteral("No communicator attached"), kExchangeMs);
  QCOMPARE(f.w->findChild<QLabel *>(QStringLiteral("StatusPanel0"))->text(),
           QStringLiteral("USB: ------------"));
  QVERIFY(f.prompts.messages.isEmpty());
}

QTEST_MAIN(TestWindowDevice)
#include "tst_window_device.moc"
