// tolmaset-cli identify, read, write and defaults against the in-process
// simulated communicator (sim:), each test in a fresh program folder so
// the simulated device starts from its factory memory.

#include "params/SettingsFile.h"
#include "sim/SimCommunicator.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestCliDevice : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void identify();
  void roundTrip_data();
  void roundTrip();
  void clearFlagsAndDefaults();
  void writeKeepsResetsAndServiceHours_data();
  void writeKeepsResetsAndServiceHours();
  void writeKeepsLastCallNumbers();
  void failures_data();
  void failures();
  void writeOfTextTheModuleCannotHold();
  void usage_data();
  void usage();
};

namespace {
QString msg(int key) {
  return LanguageTable::english().message(key);
}

// Every device and file step goes through this call; the checks use only the exit code, stdout and
// stderr that come back in the RunResult.
RunResult cli(const QStringList &args) {
  return run(QStringLiteral("tolmaset-cli"), args);
}

// Counts only the *.DOR files directly inside the backups folder of the temporary home; a missing
// folder gives zero. The counts checked below rise by one for each read or write that reaches the
// device.
int backups(const TempHome &home) {
  return QDir(home.file(QStringLiteral("backups"))).entryList({QStringLiteral("*.DOR")}, QDir::Files).size();
}
} // namespace

void TestCliDevice::identify() {
  // The program folder is the temporary home, so the simulated alarm starts from its factory
  // resets (261) and service hours (51).
  TempHome home;
  // Global options may stand after the command name too. The counter comes
  // with every second reply of an alternating communicator: identify waits for it.
  const RunResult r = cli({QStringLiteral("identify"), QStringLiteral("--device"),
                           QStringLiteral("sim:alarm?identity=alternate")});
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(r.out, QByteArray("module: Alarm\nserial: 00258\nfirmware: 3.8\nresets: 261\ncounter: 12345\n"
                             "service-hours: 51\n"));
  // The chosen communicator is named on stderr, so stdout holds nothing but the identity lines
  // compared above.
  QVERIFY(r.err.contains("simulated communicator: sim:alarm"));

  // A communicator that never sends the counter leaves it empty after two replies.
  const RunResult s =
      cli({QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("identify")});
  QCOMPARE(s.exitCode, 0);
  // The counter line is still printed with nothing after the colon, so scripts that read it by
  // position keep their place.
  QVERIFY(s.out.contains("resets: 261\ncounter: \nservice-hours: 51\n"));

  const RunResult d =
      cli({QStringLiteral("--device"), QStringLiteral("sim:diriru"), QStringLiteral("identify")});
  QCOMPARE(d.exitCode, 0);
  // Only the module line is checked for the Diriru module; the lines after it are not pinned here.
  QVERIFY(d.out.startsWith("module: Diriru\n"));
}

void TestCliDevice::roundTrip_data() {
  QTest::addColumn<QString>("device");
  QTest::addColumn<QStringList>("changes");
  // One row per module type; each assignment names a parameter of that module's own block, so the
  // write and the later read both carry it.
  QTest::newRow("alarm") << "sim:alarm"
                         << QStringList{"Dial=1", "Pass=4711", "Tci1=0612", "Chk1=1", "Ale1=2"};
  QTest::newRow("option") << "sim:option" << QStringList{"Oio5=2", "Oti4=5", "Oot4=1"};
  QTest::newRow("switch") << "sim:switch" << QStringList{"Park=3", "Prol=1", "Para=1"};
}

// read, set, write, read again gives back every changed parameter.
void TestCliDevice::roundTrip() {
  QFETCH(QString, device);
  QFETCH(QStringList, changes);
  TempHome home;
  const QString a = home.file(QStringLiteral("a.DOR")), b = home.file(QStringLiteral("b.DOR")),
                c = home.file(QStringLiteral("c.DOR")), log = home.file(QStringLiteral("log.txt"));
  // The first read creates the first backup, and stderr names where it went.
  RunResult r = cli({QStringLiteral("--device"), device, QStringLiteral("read"), QStringLiteral("--out"), a});
  QCOMPARE(r.exitCode, 0);
  QVERIFY(r.err.contains("backup: " + home.path().toUtf8() + "/backups/"));
  QCOMPARE(backups(home), 1);

  // set reads a and writes the changed copy to b, leaving a as the factory read for the final
  // diff.
  r = cli(QStringList{QStringLiteral("set"), a} + changes + QStringList{QStringLiteral("--out"), b});
  QCOMPARE(r.exitCode, 0);
  r = cli({QStringLiteral("--log"), log, QStringLiteral("--device"), device, QStringLiteral("write"), b});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  // The basic module's block is read first: a new process knows nothing the communicator keeps.
  const QByteArray first = device == QLatin1String("sim:alarm") ? "R+P - " : "W+P - ";
  QVERIFY(readFile(log).contains(">>> Write parameters <<<\r\n" + first));
  // The log must also show a write request later on and a Z line, in the log's CRLF line endings.
  QVERIFY(readFile(log).contains("\r\nW+P - "));
  QVERIFY(readFile(log).contains("\r\nZ\r\n-"));

  // --base: entries outside the module's block come from the base.
  r = cli({QStringLiteral("--device"), device, QStringLiteral("read"), QStringLiteral("--out"), c,
           QStringLiteral("--base"), b});
  QCOMPARE(r.exitCode, 0);
  // Byte equality with b shows that every change in b reached the device and that the entries
  // outside its block were taken from the base.
  QCOMPARE(readFile(c), readFile(b));
  // Global options after the command name work for read as well; this plain read overwrites c with
  // what the device now holds.
  r = cli({QStringLiteral("read"), QStringLiteral("--out"), c, QStringLiteral("--device"), device});
  QCOMPARE(r.exitCode, 0);
  r = cli({QStringLiteral("diff"), a, c});
  QCOMPARE(r.exitCode, 1);
  // diff exits 1 when the files differ and prints one line per changed parameter, so the line
  // count equals the number of assignments in the row.
  QCOMPARE(r.out.count('\n'), changes.size());
  // Four backups: the three reads and the write each left one; set and diff never touch the
  // device.
  QCOMPARE(backups(home), 4);
}

void TestCliDevice::clearFlagsAndDefaults() {
  TempHome home;
  const QString file = home.file(QStringLiteral("x.DOR")), back = home.file(QStringLiteral("y.DOR")),
                fresh = home.file(QStringLiteral("new.DOR"));
  const QString device = QStringLiteral("sim:alarm");
  // new writes the factory settings file, which is the reference for what defaults must restore.
  QCOMPARE(cli({QStringLiteral("new"), fresh}).exitCode, 0);
  QCOMPARE(
      cli({QStringLiteral("set"), fresh, QStringLiteral("Dial=1"), QStringLiteral("--out"), file}).exitCode,
      0);
  RunResult r = cli({QStringLiteral("--device"), device, QStringLiteral("write"), file,
                     QStringLiteral("--clear-service-time"), QStringLiteral("--clear-resets")});
  QCOMPARE(r.exitCode, 0);
  r = cli({QStringLiteral("--device"), device, QStringLiteral("identify")});
  // Both clear flags on the write show up in the next identify, in separate processes, because the
  // simulated device keeps its state in the program folder between runs.
  QVERIFY(r.out.contains("\nresets: 0\n"));
  QVERIFY(r.out.contains("\nservice-hours: 0\n"));

  // defaults is refused without --yes (see usage), so --yes is needed here.
  r = cli({QStringLiteral("--device"), device, QStringLiteral("defaults"), QStringLiteral("--yes")});
  QCOMPARE(r.exitCode, 0);
  r = cli({QStringLiteral("--device"), device, QStringLiteral("read"), QStringLiteral("--out"), back});
  QCOMPARE(r.exitCode, 0);
  // diff exits 0 only when nothing differs, so the device's parameters after defaults match a
  // freshly made file, Dial=1 included.
  QCOMPARE(cli({QStringLiteral("diff"), fresh, back}).exitCode, 0);
}

void TestCliDevice::writeKeepsResetsAndServiceHours_data() {
  QTest::addColumn<QStringList>("flags");
  QTest::addColumn<QByteArray>("shown");
  // Each flag clears only its own counter; the counter line stays empty because the check uses the
  // plain sim:alarm communicator.
  QTest::newRow("no flags") << QStringList() << QByteArray("resets: 261\ncounter: \nservice-hours: 51\n");
  QTest::newRow("clear resets") << QStringList{"--clear-resets"}
                                << QByteArray("resets: 0\ncounter: \nservice-hours: 51\n");
  QTest::newRow("clear service time")
      << QStringList{"--clear-service-time"} << QByteArray("resets: 261\ncounter: \nservice-hours: 0\n");
}

// A communicator whose identity reply carries the start counter instead:
// the write still leaves its resets and service hours as they were unless
// a flag clears them.
void TestCliDevice::writeKeepsResetsAndServiceHours() {
  QFETCH(QStringList, flags);
  QFETCH(QByteArray, shown);
  TempHome home;
  const QString file = home.file(QStringLiteral("x.DOR"));
  QCOMPARE(cli({QStringLiteral("new"), file}).exitCode, 0);
  // Only the write uses the communicator variant that sends the start counter in its identity
  // reply; the extra flags of the row are appended to it.
  RunResult r = cli(QStringList{QStringLiteral("--device"), QStringLiteral("sim:alarm?identity=counter"),
                                QStringLiteral("write"), file} +
                    flags);
  QVERIFY2(r.exitCode == 0, r.err.constData());
  // The identify runs on plain sim:alarm, which sees the state the write left in the same program
  // folder.
  r = cli({QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("identify")});
  QCOMPARE(r.exitCode, 0);
  QVERIFY2(r.out.endsWith(shown), r.out.constData());
}

// A settings file holds no call numbers: writing one to a communicator
// never read keeps the last call numbers it recorded, as a read then shows.
void TestCliDevice::writeKeepsLastCallNumbers() {
  TempHome home;
  // Sixteen bytes put into the device's memory where its call numbers are kept.
  const QByteArray calls = QByteArray::fromHex("1a32cbd5f9ffffff21f3ffffffffffff");
  sim::SimCommunicator device(Module::Alarm);
  QByteArray memory = device.memory();
  // AlarmCallNumbers.first counts from one, hence the minus one here and in the check on the read
  // block below.
  memory.replace(AlarmCallNumbers.first - 1, calls.size(), calls);
  device.setMemory(memory);
  QVERIFY(QDir().mkpath(home.file(QStringLiteral("sim"))));
  // The saved state goes where sim:alarm in this home reads its memory, so the CLI runs below
  // start from these call numbers.
  writeFile(home.file(QStringLiteral("sim/Alarm.mem")), device.saveState()); // what the device keeps

  const QString file = home.file(QStringLiteral("x.DOR"));
  // A fresh file holds no call numbers, so anything found there after the write can only have come
  // from the device.
  QCOMPARE(cli({QStringLiteral("new"), file}).exitCode, 0);
  RunResult r = cli({QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("write"), file});
  QVERIFY2(r.exitCode == 0, r.err.constData());

  const QString log = home.file(QStringLiteral("read.TXT"));
  r = cli({QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("--log"), log,
           QStringLiteral("read"), QStringLiteral("--out"), home.file(QStringLiteral("y.DOR"))});
  QVERIFY2(r.exitCode == 0, r.err.constData());
  const QByteArray text = readFile(log);
  const QByteArray request = "R+P - Alarm\r\n";
  const qsizetype at = text.indexOf(request);
  QVERIFY2(at >= 0, text.constData());
  // The block follows the read request in the log byte for byte, blockLength(Module::Alarm) long.
  const QByteArray block = text.mid(at + request.size(), blockLength(Module::Alarm)); // logged as received
  // Hex on both sides makes a failure print readable bytes.
  QCOMPARE(block.mid(AlarmCallNumbers.first - 1, calls.size()).toHex(), calls.toHex());
}

void TestCliDevice::failures_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QString>("message");
  const QString out = QStringLiteral("out.DOR");
  // The fault query takes a kind and, after @, the step it hits: a bad check byte while reading,
  // silence, an E reply with a count, or an unplug after a count of exchanges.
  QTest::newRow("check byte") << QStringList{"--device", "sim:alarm?fault=badcheck@read", "read", "--out",
                                             out}
                              << msg(49);
  QTest::newRow("silent") << QStringList{"--device", "sim:switch?fault=silent@read", "read", "--out", out}
                          << msg(9);
  // The E row expects message 53 followed by "  ...E".
  QTest::newRow("E") << QStringList{"--device", "sim:alarm?fault=error:3@write", "write", "in.DOR"}
                     << msg(53) + "  ...E";
  QTest::newRow("unplugged") << QStringList{"--device", "sim:option?fault=unplug:5@write", "write", "in.DOR"}
                             << msg(9);
  QTest::newRow("no answer") << QStringList{"--device", "sim:alarm?fault=silent", "identify"} << msg(9);
  // Reading the Diriru module fails with a plain message that it has no parameters.
  QTest::newRow("diriru") << QStringList{"--device", "sim:diriru", "read", "--out", out} << "no parameters";
}

// The failure message on stderr, exit 1, nothing saved and no backup.
void TestCliDevice::failures() {
  QFETCH(QStringList, args);
  QFETCH(QString, message);
  TempHome home;
  // The write rows need a valid in.DOR; bare .DOR names in a row are moved into the temporary home
  // below.
  QCOMPARE(cli({QStringLiteral("new"), home.file(QStringLiteral("in.DOR"))}).exitCode, 0);
  for (QString &a : args)
    if (a.endsWith(QLatin1String(".DOR")))
      a = home.file(a);
  const RunResult r = cli(args);
  QCOMPARE(r.exitCode, 1);
  QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
  // A failed read leaves no out.DOR and, by the count below, no backup either.
  QVERIFY(!QFileInfo::exists(home.file(QStringLiteral("out.DOR"))));
  QCOMPARE(backups(home), 0);
}

// A switchboard's hang-up code may hold D, which the basic module cannot
// store: the write is refused before anything is sent.
void TestCliDevice::writeOfTextTheModuleCannotHold() {
  TempHome home;
  const QString file = home.file(QStringLiteral("in.DOR"));
  ParameterSet p;
  // Khg1 accepts D in a settings file, but the alarm module cannot store it.
  p.setText(u"Khg1", QStringLiteral("D5"));
  QVERIFY(WriteSettingsFile(file, p));
  RunResult r = cli({QStringLiteral("--device"), QStringLiteral("sim:alarm"), QStringLiteral("write"), file});
  // Exit 2 and no backup: the refusal comes before the device is read or written.
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains("Khg1: 'D5' cannot be stored in the Alarm module"), r.err.constData());
  QCOMPARE(backups(home), 0);
  r = cli({QStringLiteral("--device"), QStringLiteral("sim:switch"), QStringLiteral("write"), file});
  // The same file goes to the switch without complaint, so the refusal depends on the module the
  // file is written to.
  QCOMPARE(r.exitCode, 0);
}

void TestCliDevice::usage_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("read without --out") << QStringList{"--device", "sim:alarm", "read"};
  QTest::newRow("read, base missing")
      << QStringList{"--device", "sim:alarm", "read", "--out", "o.DOR", "--base", "missing.DOR"};
  QTest::newRow("write without file") << QStringList{"--device", "sim:alarm", "write"};
  QTest::newRow("write, file missing") << QStringList{"--device", "sim:alarm", "write", "missing.DOR"};
  QTest::newRow("defaults without --yes") << QStringList{"--device", "sim:alarm", "defaults"};
  // An unknown device prefix is also a usage error.
  QTest::newRow("unknown device") << QStringList{"--device", "bogus:x", "identify"};
}

void TestCliDevice::usage() {
  QFETCH(QStringList, args);
  TempHome home;
  for (QString &a : args)
    if (a.endsWith(QLatin1String(".DOR")))
      a = home.file(a);
  const RunResult r = cli(args);
  QCOMPARE(r.exitCode, 2);
  QVERIFY(!r.err.isEmpty());
  // Nothing at all may appear in the home, not even an empty backups or simulator folder, because
  // both files and folders are listed.
  QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestCliDevice)
#include "tst_cli_device.moc"
