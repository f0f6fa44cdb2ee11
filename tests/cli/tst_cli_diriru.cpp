// tolmaset-cli inspect diriru and diriru upload: what a voice file counts,
// files refused before the device is touched, the outcomes and their exit
// codes, and one upload through tolmaset-sim on a pseudo-terminal whose
// received message must match byte for byte.

#include "support/TestSupport.h"
#include "support/VoiceFixtures.h"
#include "talker/DiriruMessage.h"

#include <QProcess>
#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestCliDiriru : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void inspect_data();
  void inspect();
  void refused_data();
  void refused();
  void outcomes_data();
  void outcomes();
  void throughSimulatorOnPty();
};

void TestCliDiriru::inspect_data() {
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("size");
  QTest::addColumn<QByteArray>("out");
  // The count is the size in 64-byte blocks rounded up (100 bytes give 2) and the percent is cut
  // off, so 943 of 944 shows 99 and 2 of 384 shows 0. One byte over 288 blocks gives 289 and is
  // refused. Message names are matched in any case.
  QTest::newRow("location fits") << "location" << 943 * 64
                                 << QByteArray("count: 943\ncapacity: 944\npercent: 99 %\naccepted: yes\n");
  QTest::newRow("H1 one byte over") << "h1" << 288 * 64 + 1
                                    << QByteArray(
                                           "count: 289\ncapacity: 288\npercent: 100 %\naccepted: no\n");
  QTest::newRow("H3 short") << "H3" << 100
                            << QByteArray("count: 2\ncapacity: 384\npercent: 0 %\naccepted: yes\n");
}

void TestCliDiriru::inspect() {
  QFETCH(QString, message);
  QFETCH(int, size);
  QFETCH(QByteArray, out);
  TempHome home;
  const QByteArray file = voiceFile(size);
  writeFile(home.file("msg.wav"), file);
  // inspect needs no device; it also writes msg.TXT beside the sound file.
  const RunResult r = run("tolmaset-cli", {"inspect", "diriru", home.file("msg.wav"), "--message", message});
  QCOMPARE(r.exitCode, 0);
  QVERIFY2(r.out.startsWith(out), r.out);
  QVERIFY(r.out.contains("format: PCM 8-bit mono 11025 Hz"));
  // The side file's text must equal diriruSideFileText for the same bytes.
  QCOMPARE(readFile(home.file("msg.TXT")), diriruSideFileText(file));
}

void TestCliDiriru::refused_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QByteArray>("err");
  QTest::addColumn<bool>("sideFile");
  const QStringList upload{"diriru", "upload", "FILE", "--message"};
  // An over-long file is refused, but its side file is still written; the other refusals leave
  // none.
  QTest::newRow("too big for H2") << upload + QStringList{"h2"} << voiceFile(384 * 64)
                                  << QByteArray("File is too big size - not performed! (384 blocks; the h2 "
                                                "message takes at most 383)")
                                  << true;
  QTest::newRow("not a WAVE file") << upload + QStringList{"location"} << QByteArray("RIFF but not really")
                                   << QByteArray("not a usable WAV file") << false;
  QTest::newRow("unknown message") << upload + QStringList{"h4"} << voiceFile(100)
                                   << QByteArray("unknown message 'h4'") << false;
  QTest::newRow("no message") << QStringList{"diriru", "upload", "FILE"} << voiceFile(100)
                              << QByteArray("usage: diriru upload") << false;
  QTest::newRow("inspect, not a WAVE file") << QStringList{"inspect", "diriru", "FILE", "--message", "h1"}
                                            << QByteArray() << QByteArray("the file is empty") << false;
}

void TestCliDiriru::refused() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, err);
  QFETCH(bool, sideFile);
  TempHome home;
  writeFile(home.file("msg.WAV"), file);
  // The FILE placeholder in each row becomes the sound file written just above.
  args.replace(args.indexOf("FILE"), home.file("msg.WAV"));
  // A device that cannot be opened: refused files never get that far.
  const RunResult r = run("tolmaset-cli", QStringList{"--device", "tty:/nonexistent/tty"} + args);
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains(err), r.err);
  QVERIFY(r.out.isEmpty());
  QCOMPARE(QFile::exists(home.file("msg.TXT")), sideFile);
}

void TestCliDiriru::outcomes_data() {
  QTest::addColumn<QString>("device");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QByteArray>("err");
  // The module reporting the end of its memory (K) after 288 blocks still ends with exit 0.
  QTest::newRow("memory full") << "sim:diriru?persist=0" << 0
                               << QByteArray("Receive end of memory in Diriru module (K): 288 blocks");
  QTest::newRow("module silent")
      << "sim:diriru?persist=0&diriru=silent" << 1
      << QByteArray("Error in communication (no \"A\" from the module after \"M\",\"1\")");
  QTest::newRow("not a Diriru module")
      << "sim:alarm?persist=0" << 1 << QByteArray("the connected module (Alarm) is not a Diriru module");
  // A device that cannot be opened is a communication failure (exit 1), unlike the refusals above
  // (exit 2).
  QTest::newRow("no interface") << "tty:/nonexistent/tty" << 1 << QByteArray("no identity reply");
}

void TestCliDiriru::outcomes() {
  QFETCH(QString, device);
  QFETCH(int, exitCode);
  QFETCH(QByteArray, err);
  TempHome home;
  // 10 * 64 + 3 bytes make 11 blocks; against the 288 of message h1 that is 3 %, which the log
  // must show.
  writeFile(home.file("h1.wav"), voiceFile(10 * 64 + 3));
  const RunResult r = run("tolmaset-cli", {"--device", device, "--log", home.file("comm.txt"), "diriru",
                                           "upload", home.file("h1.wav"), "--message", "h1"});
  QVERIFY2(r.err.contains(err), r.err);
  QCOMPARE(r.exitCode, exitCode);
  const QByteArray log = readFile(home.file("comm.txt"));
  // The progress lines are logged in every case, even when no module answers.
  QVERIFY2(log.contains("Write msg1 to Diriru module\r\n3 %\r\n"), log);
  if (exitCode == 0)
    QVERIFY2(log.contains("Counter: 288\r\nReceive end of memory in Diriru module (K)\r\n"), log);
}

void TestCliDiriru::throughSimulatorOnPty() {
  TempHome home;
  const DiriruRow &row = diriruRow(DiriruMessage::Location);
  const QByteArray file = voiceFile(30 * 64 + 5);
  writeFile(home.file("loc.wav"), file);

  QProcess sim;
  // The simulator writes each received message to the folder given by --messages-out and first
  // prints the pseudo-terminal it opened.
  sim.start(binary("tolmaset-sim"), {"--module", "diriru", "--messages-out", home.path()});
  QVERIFY(sim.waitForStarted());
  QVERIFY(sim.waitForReadyRead(5000));
  const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QVERIFY2(pty.startsWith("/dev/"), qPrintable(pty));

  // The upload is given up to 60 seconds, as every block travels over the pseudo-terminal.
  const RunResult r =
      run("tolmaset-cli",
          {"--device", "tty:" + pty, "diriru", "upload", home.file("loc.wav"), "--message", "location"}, {},
          60000);
  QVERIFY2(r.exitCode == 0, r.err);
  sim.terminate();
  QVERIFY(sim.waitForFinished(5000));

  QByteArray expected;
  for (int i = 0; i < row.capacity; ++i)
    expected += diriruWireBlock(file, i);
  QCOMPARE(readFile(home.file("location.bin")).toHex(' '), expected.toHex(' '));
  // Only the chosen message arrives; h1 gets no file.
  QVERIFY(!QFile::exists(home.file("h1.bin")));
}

QTEST_GUILESS_MAIN(TestCliDiriru)
#include "tst_cli_diriru.moc"
