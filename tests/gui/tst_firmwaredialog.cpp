// The firmware dialog driven like a user would: open a file, confirm,
// watch the run end, read the log; refused files and a declined
// confirmation send nothing; closing mid-run stops the transfer.

#include "app/ConfigIni.h"
#include "firmware/HexImage.h"
#include "gui/FirmwareDialog.h"
#include "gui/GuiTestSupport.h"
#include "link/Clock.h"
#include "link/EngineRunner.h"
#include "sim/SimLoader.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::sim;
using namespace tolmaset::test;

namespace {

// The dialog runs on real timers: waits end as soon as the condition holds,
// their limits leave room for a loaded machine.
constexpr int kWaitMs = 60000;

// Builds the given number of 16-byte data records at 0x10, 0x20 and onwards, each filled with its
// own index, then a two-byte record at 0x3DA2 and the end record; hexFile(15) therefore has 17
// lines.
QByteArray hexFile(int records) {
  QByteArray hex;
  for (int i = 0; i < records; ++i)
    hex += hexRecord(0, 0x10 + 16 * i, QByteArray(16, char(i)));
  return hex + hexRecord(0, 0x3DA2, "zz") + hexRecord(1, 0, {});
}

// Members are built in declaration order, so home, clock and loader exist before the port, config
// and dialog that take them. They are destroyed in reverse order, so the dialog goes first.
struct Rig {
  TempHome home;
  SteadyClock clock;
  SimLoader loader;
  SimLoaderPort port{loader, clock, false, true};
  ConfigIni config{home.file("Config.ini")};
  FakePrompts prompts;
  FirmwareDialog dialog{port, clock, LanguageTable::english(), nullptr, config, prompts, true};

  template <class T> T *child(const char *name) { return dialog.findChild<T *>(QString::fromLatin1(name)); }
  QString path(const QString &name, const QByteArray &content) {
    writeFile(home.file(name), content);
    return home.file(name);
  }
  // Waits until Label3 shows the device's name, which these tests take as the link being up, with
  // kWaitMs as the upper limit.
  bool showAndWaitForLink() {
    dialog.show();
    return QTest::qWaitFor([&] { return child<QLabel>("Label3")->text() == "Devar Odor edorudezovav"; },
                           kWaitMs);
  }
};

} // namespace

class TestFirmwareDialog : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void writesImage();
  void refusedBeforeSending_data();
  void refusedBeforeSending();
  void closingMidRun();
  void keysDiscarded();
};

void TestFirmwareDialog::writesImage() {
  Rig rig;
  // The tests below find each child by these object names, so a renamed widget or timer breaks
  // every lookup.
  QCOMPARE(rig.dialog.objectName(), QString("TForm4"));
  QCOMPARE(rig.dialog.timer().objectName(), QString("Timer1"));
  QVERIFY(rig.showAndWaitForLink());
  QCOMPARE(rig.child<QLabel>("Label2")->text(), QString("--------"));
  QVERIFY(rig.child<QPushButton>("Button1")->isEnabled());
  QVERIFY(!rig.child<QPushButton>("Button2")->isEnabled());

  const QString file = rig.path("image.hex", hexFile(15));
  rig.prompts.openAnswers << file;
  QTest::mouseClick(rig.child<QPushButton>("Button1"), Qt::LeftButton);
  // 15 data records plus the 0x3DA2 record and the end record give 17 list lines.
  QCOMPARE(rig.child<QListWidget>("ListBox1")->count(), 17);
  QCOMPARE(rig.child<QLabel>("Label1")->text(), file);
  QCOMPARE(rig.prompts.fileRequests.value(0).title, QString("HEX file for ZuroDurarevizivo firmware"));
  QVERIFY(rig.child<QPushButton>("Button2")->isEnabled());

  rig.prompts.askAnswers << true;
  QTest::mouseClick(rig.child<QPushButton>("Button2"), Qt::LeftButton);
  QCOMPARE(
      rig.prompts.questions.value(0),
      QString("Upgrade time is cca 10minutes.\nWhole time upgrade you mustn't interrupt connection between "
              "PC and Devar Odor edorudezovav.\nAttention, you mustn't interrupt power supply (disconnect "
              "from the line).\n\nAre you sure upgrade new firmware into Devar Odor edorudezovav ?"));
  // The question went through askStop, which records it and then forwards it to ask with No as the
  // default.
  QCOMPARE(rig.prompts.stopQuestions, rig.prompts.questions); // asked with the stop icon, No by default
  // While frames are going out, opening another file and closing the dialog are both blocked.
  QVERIFY(!rig.child<QPushButton>("Button1")->isEnabled());
  QVERIFY(!rig.child<QPushButton>("Button3")->isEnabled());
  // The window keeps handling events while the frames go out.
  QTRY_VERIFY_WITH_TIMEOUT(!rig.prompts.messages.isEmpty(), kWaitMs);
  QCOMPARE(rig.prompts.messages.first().text,
           QString("Download firmware to Devar Odor Edorudezovav is successfully complete"));
  QCOMPARE(rig.child<QLabel>("Label2")->text(), QString("Finish"));
  FirmwareImage expected;
  QVERIFY(parseHexImage(hexFile(15), &expected, nullptr));
  // The simulated loader's flash must hold exactly the parsed image laid out frame by frame.
  QCOMPARE(rig.loader.flash(), expected.flatten());
  auto *coarse = rig.child<QProgressBar>("ProgressBar1");
  QCOMPARE(coarse->value(), coarse->maximum());
  // The log fills the view a slice at a time.
  QTRY_VERIFY_WITH_TIMEOUT(rig.dialog.logShown(), kWaitMs);
  QVERIFY(rig.child<QPlainTextEdit>("Memo1")->toPlainText().contains("Send<=>Receive\n77<=>Y"));
  QVERIFY(rig.child<QPlainTextEdit>("Memo1")->toPlainText().contains("Finish\n========================"));
  QVERIFY(!rig.child<QPushButton>("Button1")->isEnabled());
  QVERIFY(!rig.child<QPushButton>("Button2")->isEnabled());
  QVERIFY(rig.child<QPushButton>("Button3")->isEnabled());
  // A screenshot is saved only when TOLMASET_SHOTS_DIR names a folder.
  if (const QString shots = qEnvironmentVariable("TOLMASET_SHOTS_DIR"); !shots.isEmpty())
    rig.dialog.grab().save(shots + QStringLiteral("/TForm4.png"));

  QTest::mouseClick(rig.child<QPushButton>("Button3"), Qt::LeftButton);
  QVERIFY(!rig.dialog.isVisible());
  // Closing stores the opened file's path under FIRM in Config.ini.
  QCOMPARE(rig.config.pathValue("FIRM"), file);
  QVERIFY(!rig.dialog.newFirmware());
}

void TestFirmwareDialog::refusedBeforeSending_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<bool>("confirm");
  QTest::addColumn<QString>("message");
  QTest::newRow("bad checksum") << "image.hex" << hexFile(2) + ":0200200010119F\r\n"
                                << true << "Error file: line 5: checksum is 9F, should be BD";
  // The content is valid, yet a name without the HEX extension is still refused.
  QTest::newRow("not a HEX name") << "image.txt" << hexFile(2) << true << "Error file";
  QTest::newRow("confirmation declined") << "image.hex" << hexFile(2) << false << "";
}

void TestFirmwareDialog::refusedBeforeSending() {
  QFETCH(QString, name);
  QFETCH(QByteArray, content);
  QFETCH(bool, confirm);
  QFETCH(QString, message);
  Rig rig;
  QVERIFY(rig.showAndWaitForLink());
  rig.prompts.openAnswers << rig.path(name, content);
  rig.prompts.askAnswers << confirm;
  // Both steps are called directly, so the write is attempted even after a refused open. A zero
  // byte count on the port then shows that nothing was sent in any row.
  rig.dialog.openFile();
  rig.dialog.writeFirmware();
  QCOMPARE(rig.prompts.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(rig.port.bytesWritten(), 0);
  QVERIFY(!rig.dialog.transfer().running());
}

void TestFirmwareDialog::closingMidRun() {
  Rig rig;
  rig.loader.setFaults([] {
    SimLoaderFaults f;
    // Each flash write is slowed so the close can land between frames.
    f.flashDelayMs = 30; // slow enough to close in the middle
    return f;
  }());
  QVERIFY(rig.showAndWaitForLink());
  rig.prompts.openAnswers << rig.path("image.hex", hexFile(40));
  rig.prompts.askAnswers << true;
  rig.dialog.openFile();
  rig.dialog.writeFirmware();
  // Waiting for at least two written frames makes sure the transfer has started before the close.
  QTRY_VERIFY_WITH_TIMEOUT(rig.loader.framesWritten() >= 2, kWaitMs);
  rig.dialog.close();
  QVERIFY(!rig.dialog.transfer().running());
  QVERIFY(!rig.dialog.timer().isRunning());
  const int frames = rig.loader.framesWritten();
  QTest::qWait(100);
  // The frame count must stay the same for 100 ms after closing, which shows no further frames
  // were sent.
  QCOMPARE(rig.loader.framesWritten(), frames);
  // Closing mid-run shows no message, not even a failure notice.
  QVERIFY(rig.prompts.messages.isEmpty());
}

void TestFirmwareDialog::keysDiscarded() {
  Rig rig;
  QVERIFY(rig.showAndWaitForLink());
  // Escape, whether sent to the dialog or to its list box, must leave the dialog open.
  QTest::keyClick(&rig.dialog, Qt::Key_Escape);
  QTest::keyClick(rig.child<QListWidget>("ListBox1"), Qt::Key_Escape);
  QVERIFY(rig.dialog.isVisible());
}

QTEST_MAIN(TestFirmwareDialog)
#include "tst_firmwaredialog.moc"
