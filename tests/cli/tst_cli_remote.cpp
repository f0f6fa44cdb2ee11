// tolmaset-cli remote call against the in-process simulated LineBox, in real
// time (a call takes about ten seconds of its stated pauses), each test in a
// fresh program folder.

#include "support/TestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace tolmaset::test;

namespace {

RunResult cli(const QStringList &args) {
  return run(QStringLiteral("tolmaset-cli"), args, {}, 120000);
}

// The default 5738 is the password that connects in callConnectsAndHangsUp; the wrong-password row
// passes 1234 instead.
QStringList call(const QString &lineBox, const QString &password = QStringLiteral("5738")) {
  return {QStringLiteral("--linebox"),  lineBox,
          QStringLiteral("remote"),     QStringLiteral("call"),
          QStringLiteral("--number"),   QStringLiteral("0612345"),
          QStringLiteral("--password"), password};
}

} // namespace

class TestCliRemote : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void callConnectsAndHangsUp();
  void failures_data();
  void failures();
  void usage_data();
  void usage();
  void signalHangsUpInOrder_data();
  void signalHangsUpInOrder();
};

void TestCliRemote::callConnectsAndHangsUp() {
  TempHome home;
  const QString log = home.file(QStringLiteral("call.log"));
  const RunResult r = cli(call(QStringLiteral("sim:linebox")) << QStringLiteral("--log") << log);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  QVERIFY(r.out.startsWith("connected in "));
  // Matches only a connection time under ten seconds, 00:00:00 to 00:00:09.
  QVERIFY(r.out.contains("\ntime of connection: 00:00:0"));
  QVERIFY(r.err.contains("simulated LineBox: sim:linebox"));
  QVERIFY(r.err.contains("hung up"));
  QVERIFY(!r.err.contains("step ")); // step lines only on a terminal
  const QByteArray logged = readFile(log);
  // The log uses CRLF line ends, and the dial line must appear as a whole line.
  QVERIFY(logged.contains("\r\ndial: 0612345\r\n"));
  QVERIFY(logged.contains("Connect to communicator remote"));
  QVERIFY(logged.contains(">>> Remote programing ended <<<"));
}

void TestCliRemote::failures_data() {
  QTest::addColumn<QString>("lineBox");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QStringList>("more");
  QTest::addColumn<QString>("message");
  QTest::newRow("wrong password") << "sim:linebox"
                                  << "1234" << QStringList()
                                  << "Isn't possible connect the communicator  'Timeout of ERR'";
  QTest::newRow("no confirmation within --timeout")
      << "sim:linebox?fault=confirm/ATDE8A"
      << "5738" << QStringList{QStringLiteral("--timeout"), QStringLiteral("9")}
      << "no connection within 9 s; hanging up";
  QTest::newRow("LineBox unplugged") << "sim:linebox?fault=unplug/ATA"
                                     << "5738" << QStringList() << "USB device LineBox VORsim not connected";
}

void TestCliRemote::failures() {
  QFETCH(QString, lineBox);
  QFETCH(QString, password);
  QFETCH(QStringList, more);
  QFETCH(QString, message);
  TempHome home;
  const RunResult r = cli(call(lineBox, password) + more);
  // Every failure after the call starts exits with 1, and stdout never reports a connection.
  QCOMPARE(r.exitCode, 1);
  QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
  QVERIFY(!r.out.contains("connected"));
}

void TestCliRemote::usage_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  const QString box = QStringLiteral("sim:linebox");
  QTest::newRow("letter in the number")
      << QStringList{"--linebox", box, "remote", "call", "--number", "06x1", "--password", "5738"} << "'x'";
  QTest::newRow("17 characters") << QStringList{"--linebox",  box,        "remote",
                                                "call",       "--number", "01234567890123456",
                                                "--password", "5738"}
                                 << "more than 16";
  QTest::newRow("3-digit password") << QStringList{"--linebox", box,    "remote",     "call",
                                                   "--number",  "0612", "--password", "573"}
                                    << "4 digits";
  QTest::newRow("two parallel digits")
      << QStringList{"--linebox", box,          "remote", "call",       "--number",
                     "0612",      "--password", "5738",   "--parallel", "12"}
      << "one digit";
  QTest::newRow("bad timeout") << QStringList{"--linebox", box,          "remote", "call",      "--number",
                                              "0612",      "--password", "5738",   "--timeout", "0"}
                               << "--timeout";
  QTest::newRow("no password") << QStringList{"--linebox", box, "remote", "call", "--number", "0612"}
                               << "usage";
  QTest::newRow("no subcommand") << QStringList{"--linebox", box, "remote"} << "usage";
  QTest::newRow("a communicator as LineBox")
      << QStringList{"--linebox", "sim:alarm", "remote", "call", "--number", "0612", "--password", "5738"}
      << "no LineBox";
}

void TestCliRemote::usage() {
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  TempHome home;
  const QString log = home.file(QStringLiteral("call.log"));
  // args is this row's fetched copy, so appending --log changes no other row.
  const RunResult r = cli(args << QStringLiteral("--log") << log);
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
  QVERIFY(!QFileInfo::exists(log)); // nothing started, nothing sent
}

void TestCliRemote::signalHangsUpInOrder_data() {
  QTest::addColumn<QString>("lineBox");
  QTest::addColumn<QByteArray>("reached"); // the log line after which the signal comes
  QTest::newRow("dialling") << "sim:linebox?delay=60" << QByteArray("\r\ndial: 0612345\r\n");
  // The keep-alive command goes unanswered, so the line stays in the keep-alive.
  QTest::newRow("connected") << "sim:linebox?fault=silent/ATDE8A:2-"
                             << QByteArray("\r\nConnect to communicator remote\r\n");
}

void TestCliRemote::signalHangsUpInOrder() {
  QFETCH(QString, lineBox);
  QFETCH(QByteArray, reached);
  TempHome home;
  const QString log = home.file(QStringLiteral("call.log"));
  QProcess p;
  p.start(binary(QStringLiteral("tolmaset-cli")), call(lineBox) << QStringLiteral("--log") << log);
  QVERIFY(p.waitForStarted());
  // Polls the log until the awaited line has been written, and only then sends SIGINT.
  QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(reached), 60000);
  QCOMPARE(::kill(pid_t(p.processId()), SIGINT), 0);
  QVERIFY(p.waitForFinished(30000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  // A normal exit with code 1 means the command handled SIGINT itself.
  QCOMPARE(p.exitCode(), 1);
  const QByteArray err = p.readAllStandardError();
  // 'hung up' is printed by a call that ends normally, so it must be absent here.
  QVERIFY2(err.contains("tolmaset-cli: SIGINT, stopping") && !err.contains("hung up"), err.constData());
  const QString logged = QString::fromLatin1(readFile(log));
  // The hang-up commands must come in this order and the report's closing lines must end the log;
  // $ allows nothing after them.
  static const QRegularExpression ending(QStringLiteral(
      "\r\nhang-up: ATDE9\r\nhang-up: ATDE9\r\nhang-up: ATH\r\nhang-up: AT@BASIC\r\n"
      "disconnect Linebox: [^\r\n]+\r\n>>> Remote programing ended <<<\r\nStopped by SIGINT\r\n"
      "Program close\r\n[^\r\n]+\r\n========================\r\n>>> Report ended <<<\r\n$"));
  QVERIFY2(ending.match(logged).hasMatch(), qPrintable(logged.right(500)));
}

QTEST_GUILESS_MAIN(TestCliRemote)
#include "tst_cli_remote.moc"
