// Through the operating system's serial stack: tolmaset-sim serves a
// simulated LineBox on a pseudo-terminal and tolmaset-cli calls the
// communicator behind it as tty:PATH.

#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

using namespace tolmaset::test;

class TestE2eRemote : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void remoteCall();
};

void TestE2eRemote::remoteCall() {
  TempHome home;
  QProcess sim;
  const QString tty = startSimulator(sim, {QStringLiteral("--linebox")});
  QVERIFY2(tty.startsWith(QLatin1String("/dev/")), qPrintable(tty));

  const RunResult r = run(QStringLiteral("tolmaset-cli"),
                          {QStringLiteral("--linebox"), QStringLiteral("tty:") + tty,
                           QStringLiteral("remote"), QStringLiteral("call"), QStringLiteral("--number"),
                           QStringLiteral("0612345"), QStringLiteral("--password"), QStringLiteral("5738")},
                          {}, 120000);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  QVERIFY(r.out.startsWith("connected in "));
  QVERIFY(r.err.contains("hung up"));

  sim.terminate();
  QVERIFY(sim.waitForFinished(5000));
  QCOMPARE(sim.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestE2eRemote)
#include "tst_e2e_remote.moc"
