// One instance per user: a second start ends silently, and the lock of an
// instance that died does not keep the program from starting again.

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tolmaset::test;

namespace {
QProcessEnvironment envFor(const QString &runtime, const QString &home, bool reportAndQuit) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("TOLMASET_HOME"), home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TOLMASET_DEVICE"), QStringLiteral("sim:alarm?persist=0"));
  if (reportAndQuit)
    env.insert(QStringLiteral("TOLMASET_STARTUP_REPORT"), QStringLiteral("quit"));
  return env;
}
} // namespace

class TestSingleInstance : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void secondStartEndsSilently();
};

void TestSingleInstance::secondStartEndsSilently() {
  QTemporaryDir runtime, home1, home2, home3;
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString lock = runtime.filePath(QStringLiteral("TolmaSet.lock"));

  QProcess first;
  first.setProcessEnvironment(envFor(runtime.path(), home1.path(), false));
  first.start(binary(QStringLiteral("tolmaset")), {});
  QVERIFY(first.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home1.filePath(QStringLiteral("Config.ini"))), 60000);
  QVERIFY(QFile::exists(lock));

  QProcess second;
  second.setProcessEnvironment(envFor(runtime.path(), home2.path(), true));
  second.start(binary(QStringLiteral("tolmaset")), {});
  QVERIFY(second.waitForFinished(60000));
  QCOMPARE(second.exitCode(), 0);
  QVERIFY(!second.readAllStandardError().contains("first window shown"));
  QVERIFY(!QFile::exists(home2.filePath(QStringLiteral("Config.ini")))); // no window was made
  QCOMPARE(first.state(), QProcess::Running);

  // An instance that dies leaves its lock behind; the next start takes it over.
  first.kill();
  QVERIFY(first.waitForFinished(60000));
  QProcess third;
  third.setProcessEnvironment(envFor(runtime.path(), home3.path(), true));
  third.start(binary(QStringLiteral("tolmaset")), {});
  QVERIFY(third.waitForFinished(60000));
  QVERIFY(third.readAllStandardError().contains("first window shown"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
