// tolmaset-cli inspect hex and firmware: frames printed, files refused
// before anything is sent, the confirmation, outcomes and exit codes; and
// one run through tolmaset-sim on a pseudo-terminal whose flash must match.

#include "firmware/HexImage.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// frames / 2 records of 16 bytes from word 8 on, then the end record.
QByteArray image(int frames) {
  // Worked count: image(4) gives records at byte addresses 0x10 and 0x20, then the record at
  // 0x3DA2 and the end record, four lines in all. An odd count rounds down, so image(5) is the
  // same as image(4), and image(0) still has the last two records.
  QByteArray hex;
  for (int i = 0; i < frames / 2; ++i) {
    QByteArray d;
    for (int k = 0; k < 16; ++k)
      d.append(char(i * 3 + k));
    // Each record starts 16 bytes after the previous one, so the records are contiguous from 0x10
    // up.
    hex += hexRecord(0, 0x10 + 16 * i, d);
  }
  hex += hexRecord(0, 0x3DA2, QByteArray(2, '\0'));
  hex += hexRecord(1, 0, {});
  return hex;
}

} // namespace

class TestCliFirmware : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void inspectHex();
  void refused_data();
  void refused();
  void outcomes_data();
  void outcomes();
  void throughSimulatorOnPty();
  void signalEndsTheCommandInOrder();
};

void TestCliFirmware::inspectHex() {
  TempHome home;
  // Three data bytes at 0x10 and two at 0x3DA2 give two printed frames, and the expected output
  // shows each one filled out with FF to the same ten bytes.
  writeFile(home.file("a.hex"), hexRecord(0, 0x10, QByteArray::fromHex("a1b2c3")) + hexRecord(0, 0x3DA2, "xx"));
  const RunResult r = run("tolmaset-cli", {"inspect", "hex", home.file("a.hex")});
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(r.out, QByteArray("08 00 A1 B2 C3 FF FF FF FF FF\n55 FF FF FF FF FF FF FF FF FF\n"));

  writeFile(home.file("b.hex"), hexRecord(0, 0x10, "ab") + ":0100000000\r\n");
  const RunResult bad = run("tolmaset-cli", {"inspect", "hex", home.file("b.hex")});
  QCOMPARE(bad.exitCode, 2);
  QVERIFY(bad.out.isEmpty());
  QVERIFY2(bad.err.contains("Error file: line 2: byte count 1 does not fit the line"), bad.err);
}

void TestCliFirmware::refused_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QStringList>("extra");
  QTest::addColumn<QByteArray>("err");
  QTest::newRow("corrupt record") << "image.hex" << image(4) + ":10001000ZZ\r\n" << QStringList{"--yes"}
                                  << QByteArray("Error file: line 5:");
  // An Intel HEX type 4 record sets the upper 16 address bits to 0x0001, so the first data record
  // of image(4), at 0x10, lands at 0x10010.
  QTest::newRow("data above 64 KiB")
      << "image.hex" << hexRecord(4, 0, QByteArray::fromHex("0001")) + image(4) << QStringList{"--yes"}
      << QByteArray("Error file: line 2: the address record of line 1 puts the data at 10010");
  // The content is the same valid image, so only the file's extension is refused.
  QTest::newRow("not a .HEX name") << "image.bin" << image(4) << QStringList{"--yes"} << QByteArray("Error file");
  // run gives the command no terminal to ask on, so without --yes the upgrade cannot be confirmed
  // and is refused.
  QTest::newRow("no terminal, no --yes") << "image.hex" << image(4) << QStringList{}
                                         << QByteArray("give --yes");
}

void TestCliFirmware::refused() {
  QFETCH(QString, name);
  QFETCH(QByteArray, content);
  QFETCH(QStringList, extra);
  QFETCH(QByteArray, err);
  TempHome home;
  writeFile(home.file(name), content);
  const RunResult r =
      run("tolmaset-cli", QStringList{"--device", "sim:alarm?persist=0", "firmware", home.file(name)} + extra);
  // Exit code 2 marks input refused before any transfer, unlike the 1 of a failed transfer in
  // outcomes.
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains(err), r.err);
  // Refused before the device was touched: no transfer was logged.
  QVERIFY(!QFile::exists(home.file("LOG_FW_file.TXT")));
}

void TestCliFirmware::outcomes_data() {
  QTest::addColumn<QString>("device");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QByteArray>("err");
  QTest::newRow("finish") << "sim:alarm?persist=0" << 0
                          << QByteArray("Finish: Download firmware to Devar Odor Edorudezovav is successfully complete");
  QTest::newRow("old firmware, no F") << "sim:alarm?persist=0&version=37" << 0 << QByteArray("Finish");
  QTest::newRow("loader answers E") << "sim:alarm?persist=0&loader=error:3" << 1 << QByteArray("ERROR: Error");
  QTest::newRow("loader silent") << "sim:alarm?persist=0&loader=silent" << 1
                                 << QByteArray("Error conection: Devar Odor edorudezovav you must disconned");
  // A path that cannot exist fails when the interface is opened, so this is exit 1, not a refusal
  // with 2.
  QTest::newRow("no interface") << "tty:/nonexistent/tty" << 1 << QByteArray("cannot be opened");
}

void TestCliFirmware::outcomes() {
  QFETCH(QString, device);
  QFETCH(int, exitCode);
  QFETCH(QByteArray, err);
  TempHome home;
  writeFile(home.file("image.hex"), image(20));
  const RunResult r = run("tolmaset-cli", {"--device", device, "--log", home.file("comm.txt"), "firmware",
                                           home.file("image.hex"), "--yes"});
  QVERIFY2(r.err.contains(err), r.err);
  QCOMPARE(r.exitCode, exitCode);
  // Only successful rows are checked for the opening and closing lines of both logs.
  if (exitCode == 0) {
    const QByteArray log = readFile(home.file("LOG_FW_file.TXT"));
    QVERIFY(log.contains("Connect\r\n"));
    QVERIFY(log.contains("Finish\r\n========================\r\n"));
    const QByteArray comm = readFile(home.file("comm.txt"));
    QVERIFY(comm.contains("Go to FIRMWARE programing\r\nSource : "));
    QVERIFY(comm.contains("Leave the FIRMWARE programing\r\n"));
  }
}

void TestCliFirmware::throughSimulatorOnPty() {
  TempHome home;
  writeFile(home.file("image.hex"), image(40));
  FirmwareImage expected;
  // The same text parsed in-process gives the flash contents the simulator must end up with.
  QVERIFY(parseHexImage(image(40), &expected, nullptr));

  QProcess sim;
  sim.start(binary("tolmaset-sim"), {"--flash-out", home.file("flash.bin")});
  QVERIFY(sim.waitForStarted());
  // The simulator's first stdout line is the pseudo-terminal path the command connects to.
  QVERIFY(sim.waitForReadyRead(60000));
  const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
  QVERIFY2(pty.startsWith("/dev/"), qPrintable(pty));

  const RunResult r =
      run("tolmaset-cli", {"--device", "tty:" + pty, "firmware", home.file("image.hex"), "--yes"}, {}, 240000);
  QVERIFY2(r.exitCode == 0, r.err);
  QVERIFY2(r.err.contains("Finish"), r.err);
  // flash.bin is read only after the simulator has finished, so the comparison sees it as the
  // simulator left it.
  sim.terminate();
  QVERIFY(sim.waitForFinished(60000));
  // Hex with spaces on both sides makes a mismatch readable in the failure message.
  QCOMPARE(readFile(home.file("flash.bin")).toHex(' '), expected.flatten().toHex(' '));
}

// Ctrl+C or a SIGTERM in the middle of a transfer still ends the log with
// its closing lines, and the exit code says the upgrade did not complete.
void TestCliFirmware::signalEndsTheCommandInOrder() {
  TempHome home;
  writeFile(home.file("image.hex"), image(1900)); // about 40 s at wire speed, below the end zone
  QProcess p;
  p.start(binary("tolmaset-cli"), {"--device", "sim:alarm?persist=0&wire=1", "--log", home.file("comm.txt"),
                                   "firmware", home.file("image.hex"), "--yes"});
  QVERIFY(p.waitForStarted());
  QByteArray err;
  // readAllStandardError drains the buffer, so each poll appends to err; the signal is sent only
  // after 'Communicator Alarm' has appeared on stderr.
  QTRY_VERIFY_WITH_TIMEOUT((err += p.readAllStandardError()).contains("Communicator Alarm"), 30000);
  QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
  QVERIFY(p.waitForFinished(30000));
  // A normal exit with code 1 shows the command caught SIGINT and ended itself instead of being
  // killed by it.
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), 1);
  // Output written between the last poll and the exit is added before the check.
  err += p.readAllStandardError();
  QVERIFY2(err.contains("tolmaset-cli: SIGINT, stopping") && !err.contains("Finish"), err.constData());
  const QString comm = QString::fromLatin1(readFile(home.file("comm.txt")));
  // The $ anchors the sequence at the end of the log, so nothing may follow the report's last
  // line; the line after Program close may hold any text.
  static const QRegularExpression ending(
      QStringLiteral("\r\nLeave the FIRMWARE programing\r\nStopped by SIGINT\r\nProgram close\r\n[^\r\n]+\r\n"
                     "========================\r\n>>> Report ended <<<\r\n$"));
  QVERIFY2(ending.match(comm).hasMatch(), qPrintable(comm.right(300)));
}

QTEST_GUILESS_MAIN(TestCliFirmware)
#include "tst_cli_firmware.moc"
