// tolmaset-cli inspect frame / decode, end to end with exit codes.

#include "link/Blocks.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// The frame as inspect prints it: upper-case hex, 16 per line.
QByteArray listing(const QByteArray &bytes) {
  // Worked example: 8 bytes give one line of 8 elements, 23 give a line of 16 and one of 7, 256
  // give 16 full lines; empty input gives empty output.
  QByteArray out;
  for (int i = 0; i < bytes.size(); ++i) {
    // Taking one byte at a time makes each element two upper-case digits followed by a single
    // separator.
    out += bytes.mid(i, 1).toHex().toUpper();
    // A newline follows every 16th byte and the last one, so the listing always ends in a newline
    // and never in a space.
    out += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
  }
  return out;
}

QByteArray alarmBlock(const ParameterSet &p) {
  // Used both to predict what inspect prints and to write block files for decode.
  return buildBlockBytes(Module::Alarm, p);
}

} // namespace

class TestCliInspect : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init();
  void frameOfEachModule();
  void frameWithHeldValues();
  void frameOfTextsAModuleCannotHold();
  void badInput_data();
  void badInput();
  void decodeAlarm();
  void decodeOntoBase();
  void decodeErrors_data();
  void decodeErrors();

private:
  // Held by pointer so init can replace the folder before each test; the assignment destroys the
  // previous TempHome.
  std::unique_ptr<TempHome> m_home;
  QString m_file; // settings file with a few non-default values
  // The values written to m_file, kept so tests can derive their expectations and variants from
  // them.
  ParameterSet m_set;
};

// Qt Test calls this before every test function, so each test starts with a fresh folder and a
// freshly written in.DOR.
void TestCliInspect::init() {
  m_home = std::make_unique<TempHome>();
  m_set = ParameterSet();
  m_set.setValue(u"Park", 4);
  m_set.setText(u"Khg1", QStringLiteral("*5"));
  m_set.setText(u"Tci1", QStringLiteral("0612"));
  m_set.setFlag(u"Chk1", true);
  m_set.setValue(u"Oio1", 20);
  m_set.setValue(u"Ots1", 1);
  m_file = m_home->file(QStringLiteral("in.DOR"));
  QVERIFY(WriteSettingsFile(m_file, m_set));
}

void TestCliInspect::frameOfEachModule() {
  RunResult r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "switch"});
  QCOMPARE(r.exitCode, 0);
  // The switch module frame is eight bytes, one line.
  QCOMPARE(r.out, QByteArray("04 23 0B 1D 0B 05 00 FF\n"));
  QCOMPARE(r.err, QByteArray());

  r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "option"});
  QCOMPARE(r.exitCode, 0);
  const QList<QByteArray> lines = r.out.split('\n');
  QCOMPARE(lines.size(), 3); // 16 + 7 elements, then the final line end
  QCOMPARE(lines[0].left(12), QByteArray("00 00 00 95 "));
  QCOMPARE(lines[1], QByteArray("01 0A 0A 0A 0A 0A 00"));

  r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "alarm"});
  QCOMPARE(r.exitCode, 0);
  // Without --serial and the other held options the command shows no held values, so the expected
  // frame is built from m_set with serial and service hours cleared.
  ParameterSet noneShown = m_set;
  HeldValues nothing;
  nothing.serial.clear();
  nothing.serviceHours.clear();
  noneShown.setHeld(nothing);
  QCOMPARE(r.out, listing(alarmBlock(noneShown))); // 256 elements: the unsent last one too
  // 256 bytes at 16 per line give 16 newlines.
  QCOMPARE(r.out.count('\n'), 16);
  QVERIFY(r.out.split('\n')[5].startsWith("8A 06 01 02 FF"));
}

void TestCliInspect::frameWithHeldValues() {
  const RunResult r = run(QStringLiteral("tolmaset-cli"),
                          {"inspect", "frame", m_file, "--module", "alarm", "--serial", "258", "--version",
                           "3.8", "--resets", "258", "--service-hours", "53", "--last-call", "0123",
                           "--prelast-call", "9", "--service-repeat", "1"});
  QCOMPARE(r.exitCode, 0);
  const QList<QByteArray> lines = r.out.split('\n');
  // Each element takes three characters, so offset 11 * 3 is the twelfth element; 258 is 0x0102,
  // given both as --serial and as --resets, hence 01 02 where each is stored.
  QCOMPARE(lines[0].mid(11 * 3, 12), QByteArray("05 02 01 02 ")); // elements 12-15
  QVERIFY(lines[4].endsWith("26 01 02"));                         // elements 78-80
  QVERIFY(lines[14].startsWith("1A 32 FF FF FF FF FF FF F9 FF")); // elements 225-234
  QCOMPARE(lines[15].mid(12 * 3, 2), QByteArray("41"));           // element 253
}

void TestCliInspect::frameOfTextsAModuleCannotHold() {
  // The switchboard stores its hang-up code as whole codes, which hold D and -;
  // the basic module's packed pair does not: nothing half is shown as its frame.
  m_set.setText(u"Khg1", QStringLiteral("D-"));
  QVERIFY(WriteSettingsFile(m_file, m_set));
  RunResult r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "switch"});
  QCOMPARE(r.exitCode, 0);
  // Only the two bytes that differ from the frame in frameOfEachModule changed, and Khg1 is the
  // only value changed, now D-.
  QCOMPARE(r.out, QByteArray("04 23 0B 1D 00 10 00 FF\n"));
  r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "alarm"});
  // The alarm module cannot hold D-, so the command refuses with exit 2 and prints no partial
  // frame.
  QCOMPARE(r.exitCode, 2);
  QCOMPARE(r.out, QByteArray());
  QVERIFY2(r.err.contains("Khg1: 'D-' cannot be stored in the Alarm module"), r.err.constData());

  // A text no block holds does not get past the settings file.
  QByteArray file = encodeSettings(m_set);
  // The offset 56 * 50 + 17 falls in record 57, Tci2, as the expected error names it; four bytes
  // replace four, so the length is unchanged. The literal is split because a hex escape would
  // otherwise take a, b and c as further hex digits.
  file.replace(56 * 50 + 17, 4,
               QByteArray("\x03"
                          "abc"));
  writeFile(m_file, file);
  r = run(QStringLiteral("tolmaset-cli"), {"inspect", "frame", m_file, "--module", "switch"});
  QCOMPARE(r.exitCode, 2);
  QCOMPARE(r.out, QByteArray());
  QVERIFY2(r.err.contains("Record 57 (Tci2)"), r.err.constData());
}

void TestCliInspect::badInput_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("no sub-command") << QStringList{"inspect"};
  QTest::newRow("unknown sub-command") << QStringList{"inspect", "bogus", "FILE"};
  QTest::newRow("no module") << QStringList{"inspect", "frame", "FILE"};
  QTest::newRow("module without block") << QStringList{"inspect", "frame", "FILE", "--module", "diriru"};
  QTest::newRow("no file") << QStringList{"inspect", "frame", "--module", "alarm"};
  QTest::newRow("two files") << QStringList{"inspect", "frame", "FILE", "FILE", "--module", "alarm"};
  QTest::newRow("unknown option") << QStringList{"inspect", "frame",   "FILE", "--module",
                                                 "alarm",   "--bogus", "1"};
  // nope.DOR is made into a path in the temp folder, where no such file exists.
  QTest::newRow("missing file") << QStringList{"inspect", "frame", "nope.DOR", "--module", "alarm"};
  QTest::newRow("serial not a number")
      << QStringList{"inspect", "frame", "FILE", "--module", "alarm", "--serial", "12a"};
  // 65536 is one above 0xFFFF; 258 passes in frameWithHeldValues.
  QTest::newRow("serial too big") << QStringList{"inspect", "frame",    "FILE", "--module",
                                                 "alarm",   "--serial", "65536"};
  QTest::newRow("negative resets") << QStringList{"inspect", "frame",    "FILE", "--module",
                                                  "alarm",   "--resets", "-1"};
  // 1 passes in frameWithHeldValues; 2 is refused.
  QTest::newRow("service repeat 2") << QStringList{"inspect",          "frame", "FILE", "--module", "alarm",
                                                   "--service-repeat", "2"};
  // '0123' passes in frameWithHeldValues; a letter is refused.
  QTest::newRow("last call letters") << QStringList{"inspect", "frame",       "FILE", "--module",
                                                    "alarm",   "--last-call", "12a"};
  QTest::newRow("decode without out") << QStringList{"inspect", "decode", "BLOCK", "--module", "switch"};
  QTest::newRow("decode missing block")
      << QStringList{"inspect", "decode", "nope.bin", "--module", "switch", "--out", "OUT"};
  // --base is given the block file, which is not a settings file.
  QTest::newRow("decode bad base") << QStringList{"inspect", "decode", "BLOCK", "--module", "switch",
                                                  "--base",  "BLOCK",  "--out", "OUT"};
}

void TestCliInspect::badInput() {
  QFETCH(QStringList, args);
  const QString block = m_home->file(QStringLiteral("block.bin"));
  const QString out = m_home->file(QStringLiteral("out.DOR"));
  // The explicit length 8 keeps the zero byte and the FF after it; the literal alone would stop at
  // the zero.
  writeFile(block, QByteArray("\x01\x23\x0B\x1D\x04\x04\x00\xFF", 8));
  // FILE, BLOCK and OUT become real paths; any other name ending .DOR or .bin is moved into the
  // temp folder, so missing files are looked for where nothing exists.
  for (QString &a : args) {
    if (a == QLatin1String("FILE"))
      a = m_file;
    else if (a == QLatin1String("BLOCK"))
      a = block;
    else if (a == QLatin1String("OUT"))
      a = out;
    else if (a.endsWith(QLatin1String(".DOR")) || a.endsWith(QLatin1String(".bin")))
      a = m_home->file(a);
  }
  const RunResult r = run(QStringLiteral("tolmaset-cli"), args);
  // Every bad invocation exits with 2, prints nothing on stdout, explains itself on stderr and
  // creates no output file.
  QCOMPARE(r.exitCode, 2);
  QCOMPARE(r.out, QByteArray());
  QVERIFY(!r.err.isEmpty());
  QVERIFY(!QFile::exists(out));
}

void TestCliInspect::decodeAlarm() {
  ParameterSet source = m_set;
  {
    // held() is read, changed and set back, so fields not listed keep their values.
    HeldValues held = source.held();
    held.serial = QStringLiteral("00258");
    held.firmware = QStringLiteral("3.8");
    held.resets = QStringLiteral("300");
    held.serviceHours = QStringLiteral("53");
    held.lastCall = QStringLiteral("0123");
    held.prelastCall = QString();
    held.serviceRepeatActive = 1;
    source.setHeld(held);
  }
  const QString block = m_home->file(QStringLiteral("alarm.bin"));
  const QString out = m_home->file(QStringLiteral("out.DOR"));
  // The block file holds exactly the bytes of an alarm block built from source.
  writeFile(block, alarmBlock(source));

  const RunResult r =
      run(QStringLiteral("tolmaset-cli"), {"inspect", "decode", block, "--module", "alarm", "--out", out});
  QCOMPARE(r.exitCode, 0);
  QCOMPARE(r.err, QByteArray());
  // Held values go to stdout one per line; the empty prelastCall prints as 'prelast-call: ' with
  // nothing after it.
  QCOMPARE(r.out, QByteArray("serial: 00258\nfirmware: 3.8\nresets: 300\nservice-hours: 53\n"
                             "last-call: 0123\nprelast-call: \nservice-repeat: 1\n"));
  ParameterSet written;
  QVERIFY(ReadSettingsFile(out, written));
  QCOMPARE(written.text(u"Tci1"), QStringLiteral("0612"));
  QVERIFY(written.flag(u"Chk1"));
  QCOMPARE(written.text(u"Khg1"), QStringLiteral("*5"));
  QCOMPARE(written.value(u"Park"), 4);
  QCOMPARE(written.value(u"Oio1"), 9); // an Option entry: from the defaults, not from the input file
}

void TestCliInspect::decodeOntoBase() {
  const QString block = m_home->file(QStringLiteral("switch.bin"));
  const QString out = m_home->file(QStringLiteral("out.DOR"));
  // The explicit length keeps the leading zero byte; without it the block would be empty.
  writeFile(block, QByteArray("\x00\x0A\x0C\x28\x0B\x05\x01\xFF", 8));
  const RunResult r = run(QStringLiteral("tolmaset-cli"),
                          {"inspect", "decode", block, "--module", "switch", "--base", m_file, "--out", out});
  QCOMPARE(r.exitCode, 0);
  ParameterSet written;
  QVERIFY(ReadSettingsFile(out, written));
  // Values the block carries override the base: m_set has Park 4 and the block gives 0.
  QCOMPARE(written.value(u"Park"), 0); // from the block
  QCOMPARE(written.value(u"Tim1"), 11);
  QCOMPARE(written.text(u"Tci1"), QStringLiteral("0612")); // kept from the base
  QCOMPARE(written.value(u"Oio1"), 20);
  // The held-value summary is printed for the switch block too, its serial as 00000.
  QVERIFY(r.out.startsWith("serial: 00000\n"));
}

void TestCliInspect::decodeErrors_data() {
  QTest::addColumn<QString>("module");
  QTest::addColumn<QByteArray>("block");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QByteArray>("message");
  QByteArray badCheck = alarmBlock(ParameterSet());
  // Changing element 15 of a valid alarm block makes decode report a read error, exit 1, not a
  // refusal.
  badCheck[15] = 0x54;
  QTest::newRow("alarm check byte") << "alarm" << badCheck << 1
                                    << QByteArray("Error in data reading - EEPROM\n      - default data -");
  QByteArray badOption = buildBlockBytes(Module::Option, ParameterSet());
  badOption[15] = 0;
  QTest::newRow("option check byte") << "option" << badOption << 1 << QByteArray("Internal memory error!");
  // A block of the wrong length is bad input.
  QTest::newRow("alarm short") << "alarm" << badCheck.left(255) << 2
                               << QByteArray("255 bytes; the Alarm block has 256");
  // An empty block is a wrong length too, exit 2; the message gives the Option block's 23 bytes.
  QTest::newRow("option empty") << "option" << QByteArray() << 2
                                << QByteArray("0 bytes; the Option block has 23");
}

void TestCliInspect::decodeErrors() {
  QFETCH(QString, module);
  QFETCH(QByteArray, block);
  QFETCH(int, exitCode);
  QFETCH(QByteArray, message);
  const QString blockFile = m_home->file(QStringLiteral("block.bin"));
  writeFile(blockFile, block);
  // Snapshot taken to prove the file is untouched after a refusal.
  const QByteArray before = readFile(m_file);
  // The base is also the output: a refused block must leave it as it was.
  const RunResult r = run(QStringLiteral("tolmaset-cli"), {"inspect", "decode", blockFile, "--module", module,
                                                           "--base", m_file, "--out", m_file});
  // Check-byte failures exit 1 and wrong lengths exit 2; either way nothing goes to stdout and
  // m_file keeps its bytes.
  QCOMPARE(r.exitCode, exitCode);
  QVERIFY2(r.err.contains(message), r.err.constData());
  QCOMPARE(r.out, QByteArray());
  QCOMPARE(readFile(m_file), before);
}

QTEST_MAIN(TestCliInspect)
#include "tst_cli_inspect.moc"
