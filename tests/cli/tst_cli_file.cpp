// tolmaset-cli new, show, set and diff end to end.

#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace tolmaset;

namespace {

test::RunResult cli(const QStringList &args) {
  return test::run(QStringLiteral("tolmaset-cli"), args);
}

QString text(const QByteArray &b) {
  return QString::fromUtf8(b);
}

} // namespace

class TestCliFile : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void newWritesFactoryFile();
  void showListsPagesInTreeOrder();
  void showRaw();
  void setChangesEntries();
  void setRefusesAndWritesNothing_data();
  void setRefusesAndWritesNothing();
  void diff();
  void brokenInput();
  void usage_data();
  void usage();
};

void TestCliFile::newWritesFactoryFile() {
  test::TempHome home;
  const QString out = home.file(QStringLiteral("x.DOR"));
  const auto r = cli({QStringLiteral("new"), out});
  QCOMPARE(r.exitCode, 0);
  // The file must equal the encoding of an empty ParameterSet, the factory settings.
  QCOMPARE(test::readFile(out), encodeSettings(ParameterSet()));
}

void TestCliFile::showListsPagesInTreeOrder() {
  test::TempHome home;
  const QString f = home.file(QStringLiteral("a.DOR"));
  ParameterSet p;
  p.setValue(u"Ots1", 1);
  p.setValue(u"Oio1", 4);
  p.setText(u"Tci7", QStringLiteral("0800*1"));
  p.setValue(u"Tim6", -1);
  QVERIFY(WriteSettingsFile(f, p));
  const auto r = cli({QStringLiteral("show"), f});
  QCOMPARE(r.exitCode, 0);
  const QStringList lines = text(r.out).split(QLatin1Char('\n'));

  int last = -1;
  // Each page title must come after the one before it in pages(); starting from -1, a missing
  // title also fails.
  for (const PageDef &page : pages()) {
    const int at = lines.indexOf(page.title);
    QVERIFY2(at > last, qPrintable(page.title));
    last = at;
  }
  const auto lineOf = [&](const QString &l) { return lines.indexOf(l); };
  const int time = lineOf(QStringLiteral("Time parameters"));
  const int dial = lineOf(QStringLiteral("Dial parameters"));
  const int tim1 = lineOf(QStringLiteral("  Maximum call duration: 15 min"));
  // Time parameters come just before Dial parameters, so the call-duration line sits between the
  // two titles.
  QVERIFY(tim1 > time && tim1 < dial);
  QVERIFY(lineOf(QStringLiteral("  Number of rings befor hangup or redial (outgoing call):")) > time);
  QVERIFY(lineOf(QStringLiteral("  Filter Input 1 (time delay for change): 5 min")) >
          lineOf(QStringLiteral("Inputs 1,2,4-8")));
  QVERIFY(lineOf(QStringLiteral("  Service call telephone number: 0800*1")) > 0);
  QVERIFY(lineOf(QStringLiteral("  Service call Confirming: on")) > 0);
  QVERIFY(lineOf(QStringLiteral(
              "  The interval between movements lift (idle higher than the set time is possible "
              "failure): 4 hrs")) > 0);
  // Optc is never shown by its name.
  QVERIFY(!text(r.out).contains(QStringLiteral("Optc")));
}

void TestCliFile::showRaw() {
  test::TempHome home;
  const QString f = home.file(QStringLiteral("a.DOR"));
  QVERIFY(WriteSettingsFile(f, ParameterSet()));
  const auto r = cli({QStringLiteral("show"), QStringLiteral("--raw"), f});
  QCOMPARE(r.exitCode, 0);
  // The raw lines are record number, name and value separated by tabs, numbered from 1, so
  // lines[73] is record 74.
  const QStringList lines = text(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QCOMPARE(lines.size(), 120);
  QCOMPARE(lines[0], QStringLiteral("1\tDial\t0"));
  QCOMPARE(lines[73], QStringLiteral("74\tOptc\t"));
  QCOMPARE(lines[85], QStringLiteral("86\tOio3\t##"));
  QCOMPARE(lines[88], QStringLiteral("89\tOio6\t53"));
  QCOMPARE(lines[94], QStringLiteral("95\tOti1\t9"));

  // A cut-off file still shows its whole records, and is reported as bad input.
  test::writeFile(f, encodeSettings(ParameterSet()).left(60 * 50 + 7));
  const auto cut = cli({QStringLiteral("show"), QStringLiteral("--raw"), f});
  QCOMPARE(cut.exitCode, 2);
  QCOMPARE(text(cut.out).count(QLatin1Char('\n')), 60);
  QVERIFY(!cut.err.isEmpty());
}

void TestCliFile::setChangesEntries() {
  test::TempHome home;
  const QString in = home.file(QStringLiteral("in.DOR"));
  const QString out = home.file(QStringLiteral("out.DOR"));
  QVERIFY(WriteSettingsFile(in, ParameterSet()));
  const QByteArray original = test::readFile(in);

  // The entries are given in forms the command rewrites before saving; the expected set below
  // gives the stored forms.
  auto r = cli({QStringLiteral("set"), in, QStringLiteral("Tci1=0h12k"), QStringLiteral("Khg1=5*"),
                QStringLiteral("Oip3=1#"), QStringLiteral("Blck=4"), QStringLiteral("Chk1=1"),
                QStringLiteral("Tim6=0"), QStringLiteral("--out"), out});
  QCOMPARE(r.exitCode, 0);
  // With --out the input file keeps its bytes.
  QCOMPARE(test::readFile(in), original);
  ParameterSet p;
  QVERIFY(ReadSettingsFile(out, p));
  ParameterSet expected;
  expected.setText(u"Tci1", QStringLiteral("0*12#"));
  expected.setText(u"Khg1", QStringLiteral("*5"));
  expected.setText(u"Oip3", QStringLiteral("1#"));
  expected.setValue(u"Blck", 4);
  expected.setFlag(u"Chk1", true);
  expected.setValue(u"Tim6", 0);
  // The saved file holds factory settings plus exactly these six changes.
  QVERIFY(p == expected);
  QCOMPARE(p.text(u"Oio3"), QStringLiteral("51")); // the other "Oio3" record is untouched

  // Without --out the file itself changes.
  r = cli({QStringLiteral("set"), out, QStringLiteral("Fccc=11")});
  QCOMPARE(r.exitCode, 0);
  QVERIFY(ReadSettingsFile(out, p));
  // Fccc=11 shows up through ConfirmPrefix() on the reread set.
  QCOMPARE(p.ConfirmPrefix(), QStringLiteral("#"));
}

void TestCliFile::setRefusesAndWritesNothing_data() {
  QTest::addColumn<QString>("assignment");
  QTest::addColumn<QString>("named"); // what the message must name
  // Each row holds one assignment that set refuses: a value of the wrong kind or length, an
  // unknown name or a missing equals sign.
  QTest::newRow("password") << "Pass=123"
                            << "Pass";
  QTest::newRow("code") << "Oos4=5"
                        << "Oos4";
  QTest::newRow("phone") << "Tci2=12x"
                         << "Tci2";
  QTest::newRow("phone length") << "Tci9=12345678901234567"
                                << "Tci9";
  QTest::newRow("choice") << "Pard=40"
                          << "Pard";
  QTest::newRow("option") << "Att4=3"
                          << "Att4";
  QTest::newRow("flag") << "Aud3=yes"
                        << "Aud3";
  QTest::newRow("unknown") << "Oio9=1"
                           << "Oio9";
  QTest::newRow("no equals") << "Dial"
                             << "Dial";
}

void TestCliFile::setRefusesAndWritesNothing() {
  QFETCH(QString, assignment);
  QFETCH(QString, named);
  test::TempHome home;
  const QString in = home.file(QStringLiteral("in.DOR"));
  const QString out = home.file(QStringLiteral("out.DOR"));
  QVERIFY(WriteSettingsFile(in, ParameterSet()));
  const QByteArray original = test::readFile(in);
  // A good assignment beside the bad one is not written either.
  for (const QStringList &tail : {QStringList{QStringLiteral("--out"), out}, QStringList{}}) {
    const auto r = cli(QStringList{QStringLiteral("set"), in, QStringLiteral("Dial=1"), assignment} + tail);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(text(r.err).contains(named), r.err.constData());
    QCOMPARE(test::readFile(in), original);
    QVERIFY(!QFile::exists(out));
  }
}

void TestCliFile::diff() {
  test::TempHome home;
  const QString a = home.file(QStringLiteral("a.DOR"));
  const QString b = home.file(QStringLiteral("b.DOR"));
  QVERIFY(WriteSettingsFile(a, ParameterSet()));
  QVERIFY(WriteSettingsFile(b, ParameterSet()));
  auto r = cli({QStringLiteral("diff"), a, b});
  QCOMPARE(r.exitCode, 0);
  // Identical files: exit 0 and nothing on stdout.
  QVERIFY(r.out.isEmpty());

  ParameterSet p;
  p.setValue(u"Dial", 1);
  p.setText(u"Oip6", QStringLiteral("*3"));
  p.setValue(u"Oio2", 0); // also changes the repeated record 97, listed once
  p.setFlag(u"Att5", true);
  QVERIFY(WriteSettingsFile(b, p));
  r = cli({QStringLiteral("diff"), a, b});
  QCOMPARE(r.exitCode, 1);
  // Each line gives the name, the description and the old and new value as shown text,
  // tab-separated. The lines do not follow the order of the set calls above.
  QCOMPARE(text(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
           QStringList({QStringLiteral("Dial\tDial\tTone (DTMF)\tPulse"),
                        QStringLiteral("Oio2\tFilter Input 2 (time delay for change)\t10\t1"),
                        QStringLiteral("Oip6\tOutput 3 Code for switch on the output\t53\t*3"),
                        QStringLiteral("Att5\tLED blinking signalization (new norm.2017)\toff\ton")}));
}

void TestCliFile::brokenInput() {
  test::TempHome home;
  const QString good = home.file(QStringLiteral("good.DOR"));
  const QString bad = home.file(QStringLiteral("bad.DOR"));
  QVERIFY(WriteSettingsFile(good, ParameterSet()));
  // Only 89 of the records are kept, which makes the file unreadable as a settings file.
  test::writeFile(bad, encodeSettings(ParameterSet()).left(89 * 50));
  const QString missing = home.file(QStringLiteral("missing.DOR"));
  for (const QStringList &args :
       {QStringList{QStringLiteral("show"), bad}, QStringList{QStringLiteral("show"), missing},
        QStringList{QStringLiteral("diff"), good, bad},
        QStringList{QStringLiteral("set"), bad, QStringLiteral("Dial=1")}}) {
    const auto r = cli(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
  }
  // The failed set must leave the cut-off file as it was.
  QCOMPARE(test::readFile(bad).size(), 89 * 50);
}

void TestCliFile::usage_data() {
  QTest::addColumn<QStringList>("args");
  QTest::newRow("new without file") << QStringList{QStringLiteral("new")};
  // Each row has a wrong number of arguments for its command.
  QTest::newRow("show two files") << QStringList{QStringLiteral("show"), QStringLiteral("a"),
                                                 QStringLiteral("b")};
  QTest::newRow("set without assignment") << QStringList{QStringLiteral("set"), QStringLiteral("a.DOR")};
  QTest::newRow("diff one file") << QStringList{QStringLiteral("diff"), QStringLiteral("a.DOR")};
}

void TestCliFile::usage() {
  QFETCH(QStringList, args);
  test::TempHome home;
  const auto r = cli(args);
  QCOMPARE(r.exitCode, 2);
  // A usage error prints nothing on stdout; its text goes to stderr.
  QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCliFile)
#include "tst_cli_file.moc"
