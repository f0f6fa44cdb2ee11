// Through the operating system's serial stack: tolmaset-sim serves a
// simulated LineBox on a pseudo-terminal and tolmaset-cli calls the
// communicator behind it as tty:PATH.

#include "params/ParameterSet.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestE2eRemote : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void remoteCall();
  void remoteWriteThenRead();
};

void TestE2eRemote::remoteCall() {
  TempHome home;
  QProcess sim;
  // startSimulator launches tolmaset-sim and returns the pseudo-terminal path. Anything not
  // starting with "/dev/" is shown as the failure message.
  const QString tty = startSimulator(sim, {QStringLiteral("--linebox")});
  QVERIFY2(tty.startsWith(QLatin1String("/dev/")), qPrintable(tty));

  // The CLI reaches the communicator through the LineBox on that terminal, and this run is allowed
  // up to 120000 ms.
  const RunResult r = run(QStringLiteral("tolmaset-cli"),
                          {QStringLiteral("--linebox"), QStringLiteral("tty:") + tty,
                           QStringLiteral("remote"), QStringLiteral("call"), QStringLiteral("--number"),
                           QStringLiteral("0612345"), QStringLiteral("--password"), QStringLiteral("5738")},
                          {}, 120000);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  // A successful call is reported on stdout, and the hang-up afterwards is reported on stderr.
  QVERIFY(r.out.startsWith("connected in "));
  QVERIFY(r.err.contains("hung up"));

  sim.terminate();
  QVERIFY(sim.waitForFinished(5000));
  QCOMPARE(sim.exitCode(), 0);
}

// The simulator process keeps the communicator's memory between the two runs.
void TestE2eRemote::remoteWriteThenRead() {
  TempHome home;
  QProcess sim;
  const QString tty = startSimulator(
      sim, {QStringLiteral("--linebox"), QStringLiteral("--linebox-option"), QStringLiteral("dtmf=20")});
  QVERIFY2(tty.startsWith(QLatin1String("/dev/")), qPrintable(tty));
  ParameterSet p;
  // Tci8 gets a text that mixes digits with the characters P, * and #, and Chk8 is set to 0. These
  // are the two values checked after the round trip.
  p.setText(u"Tci8", QStringLiteral("0P12*3#"));
  p.setValue(u"Chk8", 0);
  const QString a = home.file(QStringLiteral("a.DOR")), b = home.file(QStringLiteral("b.DOR"));
  QVERIFY(WriteSettingsFile(a, p));
  const QStringList call = {QStringLiteral("--number"), QStringLiteral("0612345"),
                            QStringLiteral("--password"), QStringLiteral("5738")};
  const QStringList lineBox = {QStringLiteral("--linebox"), QStringLiteral("tty:") + tty,
                               QStringLiteral("remote")};

  // The write and the read are two separate CLI processes, and the write sends only group 1. The
  // check below therefore passes only if the simulator keeps what was written until the later read
  // of group 3.
  RunResult r =
      run(QStringLiteral("tolmaset-cli"),
          lineBox + QStringList{QStringLiteral("write"), a, QStringLiteral("--groups"), QStringLiteral("1")} +
              call,
          {}, 180000);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  r = run(QStringLiteral("tolmaset-cli"),
          lineBox +
              QStringList{QStringLiteral("read"), QStringLiteral("--groups"), QStringLiteral("3"),
                          QStringLiteral("--out"), b} +
              call,
          {}, 180000);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  ParameterSet got;
  // The file the remote read wrote must load again before the values in it can be compared.
  QVERIFY(ReadSettingsFile(b, got));
  QCOMPARE(got.text(u"Tci8"), p.text(u"Tci8"));
  // Chk8 was stored as the value 0 and must come back as the flag false.
  QCOMPARE(got.flag(u"Chk8"), false);

  // The simulator must shut down cleanly within 5 seconds, with exit code 0.
  sim.terminate();
  QVERIFY(sim.waitForFinished(5000));
  QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eRemote)
#include "tst_e2e_remote.moc"
