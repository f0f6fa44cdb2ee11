// tolmaset-cli remote write, remote read, inspect remote-script and inspect
// compare. The remote runs go through the in-process simulated LineBox in
// real time (short DTMF tones keep them under a minute), each test in a
// fresh program folder where the simulated communicator keeps its memory
// from one run to the next.

#include "compare/Comparison.h"
#include "params/ParameterSet.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Simulated LineBox address with the short DTMF tones that every remote run here uses;
// readCutShortByTimeout adds a further "&fault=" setting to the end of its query.
const QString FastLineBox = QStringLiteral("sim:linebox?dtmf=20");

// Runs tolmaset-cli with the given arguments and a limit of 180000 passed to run(). The RunResult
// carries the exit code and the captured output and error bytes that the checks look at.
RunResult cli(const QStringList &args) {
  return run(QStringLiteral("tolmaset-cli"), args, {}, 180000);
}

// Builds "--linebox <address> remote <command...> --number 0612345 --password 5738". The LineBox
// option comes before the remote subcommand, and the number and password follow the command's own
// arguments, so every remote test dials the same simulated communicator.
QStringList remote(const QString &lineBox, const QStringList &command) {
  return QStringList{QStringLiteral("--linebox"), lineBox, QStringLiteral("remote")} + command +
         QStringList{QStringLiteral("--number"), QStringLiteral("0612345"), QStringLiteral("--password"),
                     QStringLiteral("5738")};
}

// Returns names, not paths, of the report files the program puts into the reports folder of the
// temporary home, filtered to those starting with the prefix and ending in ".TXT". Callers prepend
// "reports/" to read one. When the folder does not exist, the list is empty.
QStringList reports(const TempHome &home, const QString &prefix) {
  return QDir(home.file(QStringLiteral("reports")))
      .entryList({prefix + QStringLiteral("*.TXT")}, QDir::Files);
}

} // namespace

// Each slot runs tolmaset-cli through run() in its own fresh TempHome.
class TestCliRemoteRw : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void writeThenRead();
  void readCutShortByTimeout();
  void usage_data();
  void usage();
  void remoteScript();
  void compare();
};

// Writes group 1 of a settings file in one run, then reads group 3 in a second run. Because the
// simulator keeps its memory in the program folder, the read must give back the Tci7-Tci9 texts
// and the Chk7-Chk9 values that p holds.
void TestCliRemoteRw::writeThenRead() {
  TempHome home;
  ParameterSet p;
  p.setText(u"Tci7", QStringLiteral("0P12*3"));
  p.setText(u"Tci8", QStringLiteral("R555"));
  // An empty Tci9 with Chk9 on checks that an empty, confirming number also survives the round
  // trip.
  p.setText(u"Tci9", QString());
  p.setValue(u"Chk9", 1);
  const QString a = home.file(QStringLiteral("a.DOR")), b = home.file(QStringLiteral("b.DOR"));
  QVERIFY(WriteSettingsFile(a, p));

  const QString log = home.file(QStringLiteral("write.log"));
  RunResult r =
      cli(QStringList{QStringLiteral("--log"), log} +
          remote(FastLineBox, {QStringLiteral("write"), a, QStringLiteral("--groups"), QStringLiteral("1")}));
  // On a non-zero exit, QVERIFY2 prints the program's error output.
  QVERIFY2(r.exitCode == 0, r.err.constData());
  QVERIFY(r.err.contains("wrote groups 1, every command confirmed"));
  QVERIFY(r.err.contains("hung up"));
  QVERIFY(!r.err.contains("\r")); // no progress lines off a terminal
  // Without --report, the write leaves exactly one report with the LF-W- prefix in the reports
  // folder.
  QCOMPARE(reports(home, QStringLiteral("LF-W-")).size(), 1);
  const QByteArray written =
      readFile(home.file(QStringLiteral("reports/")) + reports(home, QStringLiteral("LF-W-")).first());
  QVERIFY(written.startsWith("Write report "));
  // The report lists the START sequence and then each command sent, as "> " lines separated by
  // CRLF.
  QVERIFY(written.contains("\r\nSTART sequence\r\n\r\n> ATDE11"));
  QVERIFY2(written.contains("> ATDE2210*012**3B\r\n"), written.constData());
  QVERIFY(written.contains("\r\nEnd of report "));
  QVERIFY(readFile(log).contains(">>> Remote programing ended <<<"));

  // This read is given its own report path, so the reports folder must get no LF-R- file (checked
  // below).
  const QString report = home.file(QStringLiteral("read.txt"));
  r = cli(remote(FastLineBox, {QStringLiteral("read"), QStringLiteral("--groups"), QStringLiteral("3"),
                               QStringLiteral("--out"), b, QStringLiteral("--report"), report}));
  QVERIFY2(r.exitCode == 0, r.err.constData());
  QVERIFY(r.err.contains("read groups 3 into " + b.toLocal8Bit()));
  QVERIFY(r.err.contains("backup: "));
  QVERIFY(readFile(report).startsWith("Read report "));
  QVERIFY(reports(home, QStringLiteral("LF-R-")).isEmpty());
  ParameterSet got;
  QVERIFY(ReadSettingsFile(b, got));
  // Chk7 and Chk8 were never set, so they must come back at the defaults p holds; both the text
  // and the value are compared for all six keys.
  for (const char16_t *k : {u"Tci7", u"Tci8", u"Tci9", u"Chk7", u"Chk8", u"Chk9"}) {
    QCOMPARE(got.text(k), p.text(k));
    QCOMPARE(got.value(k), p.value(k));
  }
}

// A LineBox fault setting keeps the read from ending within the 30 s given by --timeout. The
// program must then hang up, exit 1 and create no settings file, yet still leave one LF-R- report
// holding a "repeat time" line.
void TestCliRemoteRw::readCutShortByTimeout() {
  TempHome home;
  const QString out = home.file(QStringLiteral("b.DOR"));
  const RunResult r = cli(remote(FastLineBox + QStringLiteral("&fault=drop/ATDE8*:1"),
                                 {QStringLiteral("read"), QStringLiteral("--out"), out,
                                  QStringLiteral("--timeout"), QStringLiteral("30")}));
  QCOMPARE(r.exitCode, 1);
  QVERIFY2(r.err.contains("the remote read did not end within 30 s; hanging up"), r.err.constData());
  QVERIFY(r.err.contains("nothing written"));
  QVERIFY(r.err.contains("hung up"));
  QVERIFY(!QFileInfo::exists(out));
  const QStringList made = reports(home, QStringLiteral("LF-R-"));
  QCOMPARE(made.size(), 1);
  QVERIFY(readFile(home.file(QStringLiteral("reports/")) + made.first()).contains("   repeat time\r\n"));
}

// Each row pairs a remote command with a fragment its error output must contain. Read accepts
// groups 1 to 3 and write accepts 1 to 7, so 4, 8 and 0 are refused. unset.DOR holds Tim2 at -1,
// which cannot be sent.
void TestCliRemoteRw::usage_data() {
  QTest::addColumn<QStringList>("command");
  QTest::addColumn<QString>("message");
  QTest::newRow("read group 4") << QStringList{"read", "--groups", "4", "--out", "b.DOR"} << "1 to 3";
  QTest::newRow("write group 8") << QStringList{"write", "a.DOR", "--groups", "2,8"} << "1 to 7";
  QTest::newRow("write group 0") << QStringList{"write", "a.DOR", "--groups", "0"} << "1 to 7";
  QTest::newRow("read without --out") << QStringList{"read"} << "usage";
  QTest::newRow("write without a file") << QStringList{"write"} << "usage";
  QTest::newRow("no such file") << QStringList{"write", "missing.DOR"} << "missing.DOR";
  QTest::newRow("a value that cannot be sent")
      << QStringList{"write", "unset.DOR", "--groups", "3"}
      << "group 3 cannot be sent: Tim2: nothing selected; nothing sent";
  QTest::newRow("report in no folder")
      << QStringList{"write", "a.DOR", "--report", "no/such/r.txt"} << "no folder for the report";
}

// The working folder is set to the home so the relative names in the rows (a.DOR, unset.DOR,
// missing.DOR, no/such/r.txt) resolve there. Both files are written for every row.
void TestCliRemoteRw::usage() {
  QFETCH(QStringList, command);
  QFETCH(QString, message);
  TempHome home;
  QDir::setCurrent(home.path());
  QVERIFY(WriteSettingsFile(home.file(QStringLiteral("a.DOR")), ParameterSet()));
  ParameterSet unset;
  unset.setValue(u"Tim2", -1);
  QVERIFY(WriteSettingsFile(home.file(QStringLiteral("unset.DOR")), unset));
  const QString log = home.file(QStringLiteral("call.log"));
  const RunResult r = cli(QStringList{QStringLiteral("--log"), log} + remote(FastLineBox, command));
  // Exit code 2 marks a refused command. The call log and the reports folder must both be absent
  // afterwards, which shows the refusal came before any call.
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
  QVERIFY(!QFileInfo::exists(log)); // nothing dialled
  QVERIFY(!QFileInfo::exists(home.file(QStringLiteral("reports"))));
}

// Prints, without --linebox, the commands group 2 would send, one per line; Khg1 set to 7 shows up
// in the third line. Groups 0 and 8 and a non-number exit 2 with nothing on standard output.
void TestCliRemoteRw::remoteScript() {
  TempHome home;
  ParameterSet p;
  p.setText(u"Khg1", QStringLiteral("7"));
  const QString a = home.file(QStringLiteral("a.DOR"));
  QVERIFY(WriteSettingsFile(a, p));
  RunResult r = cli({QStringLiteral("inspect"), QStringLiteral("remote-script"), a, QStringLiteral("--group"),
                     QStringLiteral("2")});
  QCOMPARE(r.exitCode, 0);
  const QByteArrayList lines = r.out.split('\n');
  QCOMPARE(lines.size(), 14); // 13 commands and the end of the last line
  QCOMPARE(lines.at(0), QByteArray("ATDE410"));
  QCOMPARE(lines.at(2), QByteArray("ATDE43*7"));
  QCOMPARE(lines.at(7), QByteArray("ATDE4766B"));
  QCOMPARE(lines.at(12), QByteArray("ATDE4#*"));
  for (const char *group : {"0", "8", "x"}) {
    r = cli({QStringLiteral("inspect"), QStringLiteral("remote-script"), a, QStringLiteral("--group"),
             QString::fromLatin1(group)});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(r.out.isEmpty());
  }
}

// Compares two 256-byte Alarm images. The output is a header, then one line per changed field: the
// label padded to column 50, then the old and new values. Byte 0 set to 1 shows as Dial 0 to 1,
// and byte 13 set to 7 as Reset. Setting bits 4-6 of byte 80 must not show. --important drops the
// Reset line. A 255-byte file, or a missing second file argument, exits with 2.
void TestCliRemoteRw::compare() {
  TempHome home;
  QByteArray previous = alarmImage(ParameterSet());
  QByteArray fresh = previous;
  fresh[0] = char(1);                         // Dial
  fresh[13] = char(7);                        // resets: changes on its own
  fresh[80] = char(0x70 | quint8(fresh[80])); // a number's lead with bits 4-6 set: no change
  const QString prev = home.file(QStringLiteral("prev.bin")), next = home.file(QStringLiteral("new.bin"));
  writeFile(prev, previous);
  writeFile(next, fresh);
  const QString header =
      QStringLiteral("Parameter").leftJustified(50) + QStringLiteral("  < Orig. /  >   New");
  const QString dial = QStringLiteral("Dial").leftJustified(50) + QStringLiteral("  <     0 /  >    1");
  const QString resets = QStringLiteral("Reset").leftJustified(48) + QStringLiteral(" 1  <     0 /  >    7");
  RunResult r = cli({QStringLiteral("inspect"), QStringLiteral("compare"), prev, next});
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(QString::fromUtf8(r.out), QStringList({header, dial, resets}).join(u'\n') + u'\n');
  r = cli({QStringLiteral("inspect"), QStringLiteral("compare"), prev, next, QStringLiteral("--important")});
  QCOMPARE(QString::fromUtf8(r.out), QStringList({header, dial}).join(u'\n') + u'\n');

  writeFile(next, fresh.left(255));
  r = cli({QStringLiteral("inspect"), QStringLiteral("compare"), prev, next});
  QCOMPARE(r.exitCode, 2);
  QVERIFY(r.err.contains("not a 256-byte Alarm image"));
  r = cli({QStringLiteral("inspect"), QStringLiteral("compare"), prev});
  QCOMPARE(r.exitCode, 2);
}

QTEST_GUILESS_MAIN(TestCliRemoteRw)
#include "tst_cli_remote_rw.moc"
