// Through the operating system's serial stack: tolmaset-sim serves a
// simulated communicator on a pseudo-terminal and tolmaset-cli reads and
// writes it as tty:PATH, as it would an FTDI cable bound to the kernel's
// serial driver.

#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

using namespace tolmaset::test;

class TestE2eDevice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void readSetWriteRead_data();
  void readSetWriteRead();
};

void TestE2eDevice::readSetWriteRead_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QStringList>("changes");
  QTest::newRow("alarm") << "alarm" << QStringList{"Dial=1", "Pass=4711", "Tci2=123", "Ale1=2"};
  QTest::newRow("option") << "option" << QStringList{"Oio5=2", "Oti4=5"};
  QTest::newRow("switch") << "switch" << QStringList{"Park=3", "Prol=1"};
}

void TestE2eDevice::readSetWriteRead() {
  QFETCH(QString, module);
  QFETCH(QStringList, changes);
  TempHome home;
  QProcess sim;
  // tolmaset-sim prints the path of its pseudo-terminal as its first line of output.
  sim.start(binary(QStringLiteral("tolmaset-sim")), {QStringLiteral("--module"), module});
  QVERIFY(sim.waitForStarted());
  QByteArray first;
  // Output may arrive in pieces, so it is gathered until a newline appears or 60 seconds pass
  // without any output.
  while (!first.contains('\n') && sim.waitForReadyRead(60000))
    first += sim.readAllStandardOutput();
  // Only the first line is the path. Trimming drops the line ending and any spaces.
  const QString tty = QString::fromUtf8(first.left(first.indexOf('\n'))).trimmed();
  QVERIFY2(tty.startsWith(QLatin1String("/dev/")), first.constData());
  const QString device = QStringLiteral("tty:") + tty;

  const QString a = home.file(QStringLiteral("a.DOR")), b = home.file(QStringLiteral("b.DOR")),
                c = home.file(QStringLiteral("c.DOR"));
  auto cli = [](const QStringList &args) { return run(QStringLiteral("tolmaset-cli"), args); };
  // identify must succeed before anything is read, which shows the simulator answers on that
  // terminal.
  RunResult r = cli({QStringLiteral("--device"), device, QStringLiteral("identify")});
  QCOMPARE(r.exitCode, 0);
  QVERIFY(r.out.startsWith("module: "));
  r = cli({QStringLiteral("--device"), device, QStringLiteral("read"), QStringLiteral("--out"), a});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  // set edits the file alone, with no --device, and writes the changed copy to b.
  QCOMPARE(
      cli(QStringList{QStringLiteral("set"), a} + changes + QStringList{QStringLiteral("--out"), b}).exitCode,
      0);
  r = cli({QStringLiteral("--device"), device, QStringLiteral("write"), b});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  r = cli({QStringLiteral("--device"), device, QStringLiteral("read"), QStringLiteral("--out"), c});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  // A diff exit code of 0 means b and c match, so every written value read back unchanged.
  QCOMPARE(cli({QStringLiteral("diff"), b, c}).exitCode, 0);
  r = cli({QStringLiteral("diff"), a, c});
  // The diff between the first read and the last read is expected to print one line for each
  // change in the row.
  QCOMPARE(r.out.count('\n'), changes.size());

  // terminate() asks the simulator to stop, and it must end normally with exit code 0 rather than
  // being killed or failing.
  sim.terminate();
  QVERIFY(sim.waitForFinished(60000));
  QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
  QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eDevice)
#include "tst_e2e_device.moc"
