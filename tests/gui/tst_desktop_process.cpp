// The desktop program as a process: how it ends when told to by a signal,
// and where an installed copy keeps its files.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace tolmaset::test;

namespace {

QProcessEnvironment desktopEnv(const QString &runtime) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("TOLMASET_HOME"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime); // a lock of its own
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TOLMASET_DEVICE"), QStringLiteral("sim:alarm?persist=0"));
  return env;
}

QTemporaryDir *privateRuntime() {
  auto *dir = new QTemporaryDir;
  QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return dir;
}

} // namespace

class TestDesktopProcess : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void signalClosesInOrder_data();
  void signalClosesInOrder();
  void installedCopyWritesToTheUserFolder();
};

void TestDesktopProcess::signalClosesInOrder_data() {
  QTest::addColumn<int>("signal");
  QTest::newRow("SIGTERM") << int(SIGTERM);
  QTest::newRow("SIGINT") << int(SIGINT);
  QTest::newRow("SIGHUP") << int(SIGHUP);
}

// The closing sequence runs without the save question, which nobody would
// answer: the log gets its closing lines and Config.ini is written.
void TestDesktopProcess::signalClosesInOrder() {
  QFETCH(int, signal);
  std::unique_ptr<QTemporaryDir> runtime(privateRuntime());
  QTemporaryDir home;
  const QString config = home.filePath(QStringLiteral("Config.ini"));
  const QString log = home.filePath(QStringLiteral("LOG_comm_file.TXT"));
  writeFile(config,
            "[Setup]\r\nLang=English.lng\r\nLOGFILE=1\r\n[SIZE]\r\nLeft=10\r\nTop=20\r\nHeight=600\r\n"
            "Width=900\r\n");

  QProcess p;
  QProcessEnvironment env = desktopEnv(runtime->path());
  env.insert(QStringLiteral("TOLMASET_HOME"), home.path());
  p.setProcessEnvironment(env);
  p.start(binary(QStringLiteral("tolmaset")), {});
  QVERIFY(p.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("\r\nLanguage: "), 30000);

  QCOMPARE(::kill(pid_t(p.processId()), signal), 0);
  QVERIFY(p.waitForFinished(30000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), 0);
  static const QRegularExpression trailer(QStringLiteral(
      "\r\nProgram close\r\n[^\r\n]+\r\n========================\r\n>>> Report ended <<<\r\n$"));
  QVERIFY2(trailer.match(QString::fromLatin1(readFile(log))).hasMatch(),
           readFile(log).right(200).constData());
  const QByteArray written = readFile(config);
  QVERIFY2(written.contains("\r\nUSB=1\r\n") && written.contains("LOGFILE=1\r\n") &&
               written.contains("[Info]\r\n"),
           written.constData());
}

// An installed copy never writes beside its binaries, even where it could
// (root may write into /usr/bin): it keeps Config.ini and its logs in the
// per-user data folder and finds language files in <prefix>/share/tolmaset.
// Only a copy marked portable uses its own folder.
void TestDesktopProcess::installedCopyWritesToTheUserFolder() {
  std::unique_ptr<QTemporaryDir> runtime(privateRuntime());
  QTemporaryDir root;
  const QString bin = root.filePath(QStringLiteral("usr/bin"));
  const QString share = root.filePath(QStringLiteral("usr/share/tolmaset"));
  const QString user = root.filePath(QStringLiteral("data/tolmaset"));
  QVERIFY(QDir().mkpath(bin) && QDir().mkpath(share) && QDir().mkpath(user));
  QVERIFY(QFile::copy(binary(QStringLiteral("tolmaset")), bin + QStringLiteral("/tolmaset")));
  writeFile(share + QStringLiteral("/Deutsch.lng"), "[Info]\r\n1=Deutsch\r\n");
  writeFile(user + QStringLiteral("/Config.ini"), "[Setup]\r\nLang=Deutsch.lng\r\nLOGFILE=1\r\n");

  QProcessEnvironment env = desktopEnv(runtime->path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("TOLMASET_STARTUP_REPORT"), QStringLiteral("quit"));
  auto start = [&] {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(bin + QStringLiteral("/tolmaset"), {});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  };

  QVERIFY(start());
  QCOMPARE(QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("tolmaset")});
  const QByteArray log = readFile(user + QStringLiteral("/LOG_comm_file.TXT"));
  const QString lng = QFileInfo(share + QStringLiteral("/Deutsch.lng")).canonicalFilePath();
  QVERIFY2(log.contains("\r\nLanguage: " + lng.toUtf8() + "\r\n"), log.constData());

  writeFile(bin + QStringLiteral("/tolmaset.portable"), "");
  QVERIFY(start());
  QVERIFY(QFile::exists(bin + QStringLiteral("/Config.ini")));
  QVERIFY(QFile::exists(bin + QStringLiteral("/LOG_comm_file.TXT")));
}

QTEST_GUILESS_MAIN(TestDesktopProcess)
#include "tst_desktop_process.moc"
