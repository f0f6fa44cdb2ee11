// tolmaset-cli print end to end: the settings report as a PDF file, read
// back with poppler's tools.

#include "params/SettingsFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace tolmaset;

namespace {

test::RunResult cli(const QStringList &args) {
  // Wrapper so each test lists only the arguments after the program name.
  return test::run(QStringLiteral("tolmaset-cli"), args);
}

// A configuration that fills the report: every telephone number, Diriru messages chosen.
ParameterSet busyConfiguration() {
  ParameterSet p;
  // Worked example: n = 9 gives Tci9 = 061234569, the number the report check looks for; the Chk
  // flags are set for odd n only: 1, 3, 5, 7 and 9.
  for (int n = 1; n <= 9; ++n) {
    p.setText(QStringLiteral("Tci%1").arg(n), QStringLiteral("06123456%1").arg(n));
    p.setFlag(QStringLiteral("Chk%1").arg(n), n % 2 == 1);
  }
  p.setValue(u"Opft", 7);
  p.setValue(u"Tim1", 3);
  return p;
}

} // namespace

class TestCliPrint : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void writesTheReport();
  void textsStayInTheirColumns();
  void paperAndLanguage();
  void refusesAndWritesNothing_data();
  void refusesAndWritesNothing();
  void unwritableTarget();
};

void TestCliPrint::writesTheReport() {
  test::TempHome home;
  const QString dor = home.file(QStringLiteral("busy.DOR"));
  const QString pdf = home.file(QStringLiteral("busy.pdf"));
  QVERIFY(WriteSettingsFile(dor, busyConfiguration()));
  const auto r = cli({QStringLiteral("print"), dor, QStringLiteral("--pdf"), pdf});
  QCOMPARE(r.exitCode, 0);
  // A line prefixed by the program name on stderr would be an error message, so none may appear.
  QVERIFY2(!r.err.contains("tolmaset-cli:"), r.err.constData());
  const QByteArray bytes = test::readFile(pdf);
  QVERIFY(bytes.startsWith("%PDF-"));
  // A PDF starts with the %PDF- header and ends with the %%EOF marker; trimmed() allows a trailing
  // newline.
  QVERIFY(bytes.trimmed().endsWith("%%EOF"));

  const QString text = test::pdfTool(QStringLiteral("pdftotext"), pdf);
  // pdfTool gives a null string when the tool is missing, and the text checks are then skipped
  // instead of failed.
  if (text.isNull())
    QSKIP("pdftotext (poppler-utils) is not installed");
  for (const char *expected :
       {"Print settings of Devar Odor edorudezovav", "Basic parameters", "Telephone numbers",
        "Hang up by code from telephone", "Maximum call duration", "3 min", "# 5738", "061234569",
        "to cabin (waiting)", "Page - 1 -", "Page - 3 -"})
    QVERIFY2(text.contains(QLatin1String(expected)), expected);
  // Page 3 present and page 4 absent means exactly three pages.
  QVERIFY(!text.contains(QLatin1String("Page - 4 -")));
  const QString info = test::pdfTool(QStringLiteral("pdfinfo"), pdf);
  QVERIFY(info.contains(QLatin1String("TolmaSet print")));
  QVERIFY(info.contains(QLatin1String("(A4)")));
}

void TestCliPrint::textsStayInTheirColumns() {
  test::TempHome home;
  const QString dor = home.file(QStringLiteral("long.DOR"));
  const QString pdf = home.file(QStringLiteral("long.pdf"));
  ParameterSet p = busyConfiguration();
  p.setValue(u"Blck", 4); // the longest option text
  // A 16-digit number, longer than any in the busy configuration.
  p.setText(u"Tci9", QStringLiteral("0612999888777666"));
  QVERIFY(WriteSettingsFile(dor, p));
  QCOMPARE(cli({QStringLiteral("print"), dor, QStringLiteral("--pdf"), pdf}).exitCode, 0);
  const QString boxes = test::pdfTool(QStringLiteral("pdftotext"), pdf, {QStringLiteral("-bbox")});
  if (boxes.isNull())
    QSKIP("pdftotext (poppler-utils) is not installed");

  // Millimetres on A4: labels end before the value column, values before the
  // frame; the header and the information line above 25 mm span the page.
  const double mm = 72 / 25.4;
  // mm is points per millimetre: 113 mm is about 320.3 pt and 200 mm about 566.9 pt.
  const double valueColumn = 113 * mm, frame = 200 * mm;
  // Captures xMin, yMin, xMax and the word's text from pdftotext -bbox output; yMax is matched but
  // not kept.
  const QRegularExpression word(QStringLiteral(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
  int words = 0;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const auto m = it.next();
    const double left = m.captured(1).toDouble(), top = m.captured(2).toDouble(),
                 right = m.captured(3).toDouble();
    ++words;
    QVERIFY2(right < frame, qPrintable(m.captured(4)));
    // pdftotext counts y from the top of the page, so top > 25 mm leaves out the header, and words
    // starting within the last millimetre before the value column are not held to the label rule.
    if (top > 25 * mm && left < valueColumn - mm)
      QVERIFY2(right < valueColumn, qPrintable(m.captured(4)));
  }
  // Without this the loop would also pass if the pattern matched nothing and no word was checked.
  QVERIFY(words > 500);
}

void TestCliPrint::paperAndLanguage() {
  test::TempHome home;
  const QString dor = home.file(QStringLiteral("a.DOR"));
  const QString pdf = home.file(QStringLiteral("a.pdf"));
  const QString lng = home.file(QStringLiteral("Deutsch.lng"));
  QVERIFY(WriteSettingsFile(dor, ParameterSet()));
  // Only two entries are translated; the expected text shows the Menu entry replacing the word
  // Print in the title while the rest stays English.
  test::writeFile(lng, "[Menu]\r\n6=Drucken\r\n[Tree]\r\n1=Grundeinstellungen\r\n");
  const auto r = cli({QStringLiteral("print"), dor, QStringLiteral("--pdf"), pdf, QStringLiteral("--paper"),
                      QStringLiteral("letter"), QStringLiteral("--lang"), lng});
  QCOMPARE(r.exitCode, 0);
  const QString info = test::pdfTool(QStringLiteral("pdfinfo"), pdf);
  if (info.isNull())
    QSKIP("pdfinfo (poppler-utils) is not installed");
  // Letter paper is 8.5 by 11 inches, 612 by 792 points at 72 points per inch.
  QVERIFY2(info.contains(QLatin1String("612 x 792 pts")), qPrintable(info));
  const QString text = test::pdfTool(QStringLiteral("pdftotext"), pdf);
  QVERIFY(text.contains(QLatin1String("Drucken settings of")));
  QVERIFY(text.contains(QLatin1String("Grundeinstellungen")));
}

void TestCliPrint::refusesAndWritesNothing_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<QByteArray>("message");
  // These placeholders are turned into paths in the test's folder by refusesAndWritesNothing.
  const QString in = QStringLiteral("IN"), out = QStringLiteral("OUT");
  QTest::newRow("no such settings file")
      << QStringList{QStringLiteral("missing.DOR"), QStringLiteral("--pdf"), out}
      << QByteArray("missing.DOR");
  QTest::newRow("not a settings file")
      << QStringList{QStringLiteral("BROKEN"), QStringLiteral("--pdf"), out} << QByteArray("broken.DOR");
  QTest::newRow("no --pdf") << QStringList{in} << QByteArray("usage: print");
  QTest::newRow("two files") << QStringList{in, in, QStringLiteral("--pdf"), out}
                             << QByteArray("usage: print");
  QTest::newRow("unknown paper") << QStringList{in, QStringLiteral("--pdf"), out, QStringLiteral("--paper"),
                                                QStringLiteral("A5")}
                                 << QByteArray("unknown paper 'A5'");
  QTest::newRow("unreadable language file")
      << QStringList{in, QStringLiteral("--pdf"), out, QStringLiteral("--lang"), QStringLiteral("none.lng")}
      << QByteArray("none.lng");
}

void TestCliPrint::refusesAndWritesNothing() {
  QFETCH(QStringList, args);
  QFETCH(QByteArray, message);
  test::TempHome home;
  const QString pdf = home.file(QStringLiteral("out.pdf"));
  // The target already holds 'old', so any write or truncation by a refused run would be caught.
  test::writeFile(pdf, "old");
  QVERIFY(WriteSettingsFile(home.file(QStringLiteral("in.DOR")), ParameterSet()));
  test::writeFile(home.file(QStringLiteral("broken.DOR")), "not a settings file");
  // Names ending .DOR or .lng that are not placeholders become temp-folder paths where no such
  // file exists.
  for (QString &a : args) {
    if (a == QLatin1String("IN"))
      a = home.file(QStringLiteral("in.DOR"));
    else if (a == QLatin1String("OUT"))
      a = pdf;
    else if (a == QLatin1String("BROKEN"))
      a = home.file(QStringLiteral("broken.DOR"));
    else if (a.endsWith(QLatin1String(".DOR")) || a.endsWith(QLatin1String(".lng")))
      a = home.file(a);
  }
  const auto r = cli(QStringList{QStringLiteral("print")} + args);
  QCOMPARE(r.exitCode, 2);
  QVERIFY2(r.err.contains(message), r.err.constData());
  QCOMPARE(test::readFile(pdf), QByteArray("old"));
}

void TestCliPrint::unwritableTarget() {
  test::TempHome home;
  const QString dor = home.file(QStringLiteral("a.DOR"));
  QVERIFY(WriteSettingsFile(dor, ParameterSet()));
  // The parent folder does not exist, so writing fails: exit 1, unlike the exit 2 of refused
  // arguments, and the message names the file.
  const auto r = cli({QStringLiteral("print"), dor, QStringLiteral("--pdf"),
                      home.file(QStringLiteral("no/such/folder/a.pdf"))});
  QCOMPARE(r.exitCode, 1);
  QVERIFY(r.err.contains("a.pdf"));
}

QTEST_GUILESS_MAIN(TestCliPrint)
#include "tst_cli_print.moc"
