// The firmware transfer engine against the simulated loader, in virtual
// time: what lands in the loader's flash, every ending with its message,
// the restarts, the log, and that each byte follows its answer at once.

#include "firmware/FirmwareTransfer.h"
#include "sim/SimLoader.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::sim;
using Ending = FirmwareTransfer::Ending;

namespace {

FirmwareImage makeImage(int frames, bool withEnd = true) {
  FirmwareImage img;
  for (int i = 0; i < frames; ++i) {
    FirmwareFrame f;
    const int word = 4 + 4 * i;
    f[0] = quint8(word & 0xFF);
    f[1] = quint8(word >> 8);
    for (int k = 2; k < 10; ++k)
      f[k] = quint8(i * 7 + k);
    img.frames.append(f);
  }
  if (withEnd) {
    img.frames.append(endFrame());
    img.hasEndFrame = true;
  }
  return img;
}

struct Rig {
  test::TempHome home;
  VirtualClock clock;
  SimLoader loader;
  SimLoaderPort port;
  FirmwareTransfer transfer;
  int finishedCalls = 0;

  Rig(SimLoaderFaults faults = {}, int version = 38, bool wire = false)
      : loader(faults, version), port(loader, clock, wire),
        transfer(port, clock, LanguageTable::english()) {
    transfer.onFinished = [this](Ending) { ++finishedCalls; };
    port.open();
  }

  // Steps the engine the way the runner does, jumping the clock to the
  // next deadline or received byte; a run that never ends fails the test.
  void run(qint64 limitUs = 600'000'000) {
    transfer.step();
    while (transfer.running() && clock.nowUs() < limitUs) {
      qint64 t = transfer.nextDeadlineUs();
      const qint64 e = port.nextEventUs();
      if (e >= 0 && (t < 0 || e < t))
        t = e;
      QVERIFY2(t >= 0, "engine waits for nothing");
      clock.advanceToUs(t);
      port.poll();
      transfer.step();
    }
  }
};

} // namespace

class TestFirmware : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void fullImage_data();
  void fullImage();
  void faults_data();
  void faults();
  void frameRestarts();
  void unconfirmedFrameSentAgain_data();
  void unconfirmedFrameSentAgain();
  void byteFollowsAnswer();
  void firmwareLog();
  void everyLogLineReachesTheFileAtOnce();
  void cancelMidway();
};

void TestFirmware::fullImage_data() {
  QTest::addColumn<int>("version");
  QTest::addColumn<bool>("prefix");
  QTest::addColumn<bool>("withEnd");
  QTest::newRow("3.8 with F, end frame Z") << 38 << true << true;
  QTest::newRow("3.7 x alone") << 37 << false << true;
  QTest::newRow("no end frame: last K finishes") << 38 << true << false;
}

void TestFirmware::fullImage() {
  QFETCH(int, version);
  QFETCH(bool, prefix);
  QFETCH(bool, withEnd);
  Rig rig({}, version);
  const FirmwareImage img = makeImage(37, withEnd);
  QVERIFY(rig.transfer.start(img, prefix));
  rig.run();
  QCOMPARE(rig.transfer.ending(), Ending::Finish);
  QCOMPARE(rig.transfer.statusText(), QString("Finish"));
  QCOMPARE(rig.transfer.message(),
           QString("Download firmware to Devar Odor Edorudezovav is successfully complete"));
  QCOMPARE(rig.finishedCalls, 1);
  QCOMPARE(rig.loader.flash(), img.flatten());
  QCOMPARE(rig.loader.finished(), withEnd);
  QCOMPARE(rig.port.bytesWritten(), (prefix ? 2 : 1) + 1 + img.count() * 10);
}

void TestFirmware::faults_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("version");
  QTest::addColumn<int>("ending");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("framesInFlash");

  const int all = 21; // 20 frames + the end frame
  QTest::newRow("silent loader") << "silent" << 38 << int(Ending::ErrorConnection)
                                 << "Devar Odor edorudezovav you must disconned from line and power adapter up "
                                    "to 1 min\r\nnext, plug in power adapter,connect to the line and connect USB "
                                    "and try again"
                                 << 0;
  QTest::newRow("3.8 device without F") << "" << 38 << int(Ending::ErrorConnection) << "" << 0;
  QTest::newRow("E after frame 3") << "error:3" << 38 << int(Ending::Error) << "Error" << 3;
  QTest::newRow("E on the first byte") << "error:0" << 38 << int(Ending::Error) << "Error" << 0;
  QTest::newRow("P now and then") << "p:3" << 38 << int(Ending::Finish) << "" << all;
  QTest::newRow("slow flash") << "delay:300" << 38 << int(Ending::Finish) << "" << all;
  QTest::newRow("unplugged mid-transfer")
      << "unplug:60" << 38 << int(Ending::Error) << "Error: the communicator takes no more bytes" << 5;
  // Every byte arrives, the last frame's "K" never does: no finish without it.
  QTest::newRow("answers stop before the last K")
      << QString("silent:%1").arg(1 + all * 10 - 1) << 38 << int(Ending::ErrorTime) << "Error TIMEOUT"
      << all - 1;
  QTest::newRow("answers stop mid-image") << "silent:55" << 38 << int(Ending::ErrorTime) << "Error TIMEOUT" << 5;
}

void TestFirmware::faults() {
  QFETCH(QString, fault);
  QFETCH(int, version);
  QFETCH(int, ending);
  QFETCH(QString, message);
  QFETCH(int, framesInFlash);
  SimLoaderFaults f;
  if (!fault.isEmpty())
    QVERIFY(parseLoaderFault(fault, f));
  Rig rig(f, version);
  const FirmwareImage img = makeImage(20);
  QVERIFY(rig.transfer.start(img, fault.isEmpty() ? false : version >= 38));
  rig.run();
  QCOMPARE(int(rig.transfer.ending()), ending);
  QCOMPARE(rig.finishedCalls, 1);
  QVERIFY2(rig.transfer.message().startsWith(message), qPrintable(rig.transfer.message()));
  QCOMPARE(rig.loader.flash(), img.flatten().left(framesInFlash * 10));
  QCOMPARE(rig.transfer.running(), false);
  QCOMPARE(rig.transfer.nextDeadlineUs(), qint64(-1));

  if (Ending(ending) == Ending::ErrorConnection) {
    // 101 polls 16 ms apart, then the run ends with the counter back at 0.
    QCOMPARE(rig.transfer.connectCounter(), 0);
    QVERIFY(rig.clock.nowUs() >= 100 * FirmwareTransfer::TickUs);
    QVERIFY(rig.clock.nowUs() <= 102 * FirmwareTransfer::TickUs);
  }
  if (Ending(ending) == Ending::ErrorTime) {
    // 11 time-outs of 51 ticks each, each restarting the frame.
    QVERIFY(rig.clock.nowUs() >= 11 * 51 * FirmwareTransfer::TickUs);
  }
}

void TestFirmware::frameRestarts() {
  // "K" after byte 4 of frame 2: the frame goes again from its first byte.
  SimLoaderFaults f;
  f.kickFrame = 2;
  Rig rig(f);
  const FirmwareImage img = makeImage(5);
  QVERIFY(rig.transfer.start(img, true));
  rig.run();
  QCOMPARE(rig.transfer.ending(), Ending::Finish);
  QCOMPARE(rig.loader.flash(), img.flatten());
  QCOMPARE(rig.port.bytesWritten(), 2 + 1 + img.count() * 10 + 4);
}

void TestFirmware::unconfirmedFrameSentAgain_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("writtenTwice"); // frame the loader writes twice; 0 none
  QTest::newRow("tenth byte of frame 3 lost") << "drop:3" << 0;
  QTest::newRow("tenth byte of the end frame lost") << "drop:6" << 0;
  QTest::newRow("K of frame 3 lost") << "dropk:3" << 3;
  QTest::newRow("P instead of the K of frame 3") << "pk:3" << 0;
}

void TestFirmware::unconfirmedFrameSentAgain() {
  // No "K" for a frame's tenth byte: that frame goes again, not the next one.
  QFETCH(QString, fault);
  QFETCH(int, writtenTwice);
  SimLoaderFaults f;
  QVERIFY(parseLoaderFault(fault, f));
  Rig rig(f);
  const FirmwareImage img = makeImage(5);
  QVERIFY(rig.transfer.start(img, true));
  rig.run();
  QCOMPARE(rig.transfer.ending(), Ending::Finish);
  QByteArray expected = img.flatten();
  if (writtenTwice > 0)
    expected.insert(writtenTwice * 10, expected.mid((writtenTwice - 1) * 10, 10));
  QCOMPARE(rig.loader.flash().toHex(' '), expected.toHex(' '));
  QCOMPARE(rig.port.bytesWritten(), 2 + 1 + img.count() * 10 + 10);
}

void TestFirmware::byteFollowsAnswer() {
  // At wire speed the run takes the wire time of every byte both ways plus
  // the first poll tick and the 10 ms after "F", nothing more.
  Rig rig({}, 38, true);
  const FirmwareImage img = makeImage(199);
  QVERIFY(rig.transfer.start(img, true));
  rig.run();
  QCOMPARE(rig.transfer.ending(), Ending::Finish);
  const qint64 wireUs = qint64(img.count()) * 10 * 2 * SimLoaderPort::WireByteNs / 1000;
  const qint64 took = rig.clock.nowUs();
  QVERIFY2(took <= wireUs + 40000, qPrintable(QString("%1 us for %2 us on the wire").arg(took).arg(wireUs)));
}

void TestFirmware::firmwareLog() {
  SimLoaderFaults f;
  f.restartEvery = 2;
  Rig rig(f);
  const FirmwareImage img = makeImage(2);
  QVERIFY(rig.transfer.start(img, true));
  rig.run();
  QCOMPARE(rig.transfer.ending(), Ending::Finish);
  const QByteArray log = test::readFile(rig.transfer.logPath());
  QCOMPARE(rig.transfer.logPath(), rig.home.file("LOG_FW_file.TXT"));
  const QList<QByteArray> lines = log.split('\n');
  QVERIFY(log.endsWith("\r\n"));
  QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}-\\d\\d:\\d\\d:\\d\\d\r$").match(lines[0]).hasMatch());
  QCOMPARE(lines[1], QByteArray("========================\r"));
  QCOMPARE(lines[2], QByteArray("Send<=>Receive\r"));
  QCOMPARE(lines[3], QByteArray("77<=>Y  1  1  RPT1:0  RPT2:0\r"));
  QCOMPARE(lines[4], QByteArray("Connect\r"));
  QCOMPARE(lines[5], QByteArray("04<=>O  1  2  RPT1:0  RPT2:0\r"));
  // Frame 2 byte 5 answered with "P", then the frame from its first byte.
  QVERIFY(log.contains("0B<=>P  2  6  RPT1:0  RPT2:0\r\n08<=>O  2  2  RPT1:0  RPT2:0\r\n"));
  QVERIFY(log.contains("FF<=>Z  4  1  RPT1:0  RPT2:0\r\nFinish\r\n========================\r\n"));
  // header, Y, Connect, 30 answers and 5 more for the restarted frame, ending, trailer, and the
  // empty rest after the last line end
  QCOMPARE(lines.size(), 3 + 1 + 1 + 35 + 1 + 2 + 1);
}

// A transfer that ends in a crash or a kill leaves every line it logged.
void TestFirmware::everyLogLineReachesTheFileAtOnce() {
  test::TempHome home;
  FirmwareLog log;
  QVERIFY(log.create(LanguageTable::english()));
  QVERIFY(test::readFile(log.path()).endsWith("\r\nSend<=>Receive\r\n"));
  log.line(QByteArray("77<=>Y\x1A", 7));
  QVERIFY(test::readFile(log.path()).endsWith(QByteArray("\r\n77<=>Y\x1A\r\n", 11)));
  log.line(QStringLiteral("\u010cteni"));
  QVERIFY(test::readFile(log.path()).endsWith("\x1A\r\n\xC8teni\r\n"));
}

void TestFirmware::cancelMidway() {
  Rig rig({}, 38, true);
  QVERIFY(rig.transfer.start(makeImage(50), true));
  rig.run(200000);
  QVERIFY(rig.transfer.running());
  rig.transfer.cancel();
  QVERIFY(!rig.transfer.running());
  QCOMPARE(rig.finishedCalls, 0);
  QCOMPARE(rig.transfer.nextDeadlineUs(), qint64(-1));
  QVERIFY(test::readFile(rig.transfer.logPath()).contains("========================\r\n"));
  // A new run starts afresh.
  rig.loader.clearFlash();
  QVERIFY(rig.transfer.start(makeImage(3), true));
}

QTEST_GUILESS_MAIN(TestFirmware)
#include "tst_firmware.moc"
