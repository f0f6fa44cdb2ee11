// The settings report's layout: columns from the page geometry, page
// headers, frames and breaks, and the text of every kind of line, measured
// with a fixed-width font so no printer is involved.

#include "params/ParamTexts.h"
#include "params/ReportLayout.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tolmaset;

namespace {

// Every character is pointSize * 10 pixels wide.
int fixedWidth(const QString &text, const ReportFont &font) {
  // The tests depend on this exact measure for every expected position. For example, a 12 pt title
  // of 41 characters measures 41 * 120 = 4920 pixels.
  return int(text.size()) * font.pointSize * 10;
}

// A page is given as {dpi, width, height} in pixels. This one is 600 dpi at 4960 by 7016.
const ReportPage kA4{600, 4960, 7016};
const ReportPage kTall{600, 4960, 100000}; // the whole report on one page
// kRegular is the font the tests expect for the information line, group headings and value texts.
// kSection is the font they expect for section titles.
const ReportFont kRegular{9, false, false, false};
const ReportFont kSection{10, true, true, true};

// Lays out the report with a fixed date, the fixedWidth measure and, unless another table is
// passed, the English texts. It defaults to the A4 page.
std::vector<ReportOp> layout(const ParameterSet &p, const ReportPage &page = kA4,
                             const LanguageTable &texts = LanguageTable::english()) {
  return layoutReport(p, texts, ReportContext{QStringLiteral("24.12.2024")}, page, fixedWidth);
}

// Counts the ops of one kind, such as page breaks or frames, across the whole report.
int count(const std::vector<ReportOp> &ops, ReportOp::Kind kind) {
  return int(std::count_if(ops.begin(), ops.end(), [kind](const ReportOp &o) { return o.kind == kind; }));
}

// Collects the texts printed at column x in op order. The tests use it to check sequences, such as
// the confirm-column flags.
QStringList textsAt(const std::vector<ReportOp> &ops, int x) {
  QStringList l;
  for (const ReportOp &o : ops)
    if (o.kind == ReportOp::Kind::Text && o.x == x)
      l << o.text;
  return l;
}

// Index of the text op with this text at column x, -1 when there is none.
int find(const std::vector<ReportOp> &ops, int x, const QString &text) {
  // Returns the first match, so a text that repeats at the same column is found at its first
  // occurrence.
  for (size_t i = 0; i < ops.size(); ++i)
    if (ops[i].kind == ReportOp::Kind::Text && ops[i].x == x && ops[i].text == text)
      return int(i);
  return -1;
}

// The text printed at column x on the same line as op `line`; null when nothing is.
QString onLine(const std::vector<ReportOp> &ops, int line, int x) {
  // Scans backwards from the op for as long as the y stays the same. The current op itself is
  // never returned.
  for (int i = line - 1; i >= 0 && ops[size_t(i)].y == ops[size_t(line)].y; --i)
    if (ops[size_t(i)].kind == ReportOp::Kind::Text && ops[size_t(i)].x == x)
      return ops[size_t(i)].text;
  // Scans forwards only while the ops are texts on the same y. A frame or page break ends the
  // line.
  for (size_t i = size_t(line) + 1;
       i < ops.size() && ops[i].kind == ReportOp::Kind::Text && ops[i].y == ops[size_t(line)].y; ++i)
    if (ops[i].x == x)
      return ops[i].text;
  return {};
}

// The key must name a known parameter, because the lookup result is dereferenced unchecked.
QString caption(const char *key) {
  return captionText(LanguageTable::english(), *findParam(QString::fromLatin1(key)));
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a _data partner runs once per row added
// there.
class TestReportLayout : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void columns_data();
  void columns();
  void onePageAndTwoPages_data();
  void onePageAndTwoPages();
  void everyPageHasContentAndFrame();
  void sectionsHeaderAndInformationLine();
  void values_data();
  void values();
  void telephoneNumbers();
  void diriruMessageLines_data();
  void diriruMessageLines();
  void translatedTexts();
  void noPageWithoutSize();
};

void TestReportLayout::columns_data() {
  QTest::addColumn<int>("dpi");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("label");
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("phone");
  QTest::addColumn<int>("confirm");
  QTest::addColumn<int>("limit");
  QTest::addColumn<int>("lineHeight");
  // A4 at 600 dpi: 20 mm, 113 mm, 78.3 mm, 55 characters.
  QTest::newRow("A4 600 dpi") << 600 << 4960 << 472 << 2669 << 1850 << 3464 << 55 << 118;
  QTest::newRow("A4 300 dpi") << 300 << 2480 << 236 << 1334 << 925 << 1732 << 55 << 59;
  // 10 pixels per millimetre: the value column falls on a half pixel and goes to the even one.
  QTest::newRow("half down") << 254 << 2005 << 200 << 1082 << 752 << 1404 << 52 << 50;
  // The two widths differ by 10 pixels. The value column moves from 1082 to 1088 because each half
  // pixel goes to its even neighbour.
  QTest::newRow("half up") << 254 << 2015 << 200 << 1088 << 755 << 1410 << 53 << 50;
}

// The page height of 3000 plays no part in the column metrics checked here.
void TestReportLayout::columns() {
  QFETCH(int, dpi);
  QFETCH(int, width);
  const ReportMetrics m = ReportMetrics::of(ReportPage{dpi, width, 3000});
  QTEST(m.labelColumn, "label");
  QTEST(m.valueColumn, "value");
  QTEST(m.phoneColumn, "phone");
  QTEST(m.confirmColumn, "confirm");
  QTEST(m.labelLimit, "limit");
  QTEST(m.lineHeight, "lineHeight");

  // Long labels are cut to the limit.
  QFETCH(int, limit);
  // A very tall page keeps the whole report on one page. That way the cut label is found wherever
  // it falls.
  const auto ops = layout(ParameterSet(), ReportPage{dpi, width, 100000});
  const QString pard = caption("Pard");
  QVERIFY(pard.size() > limit);
  // A label longer than the limit appears only as its first limit characters.
  const int line = find(ops, m.labelColumn, pard.left(limit));
  QVERIFY(line >= 0);
  // The room a text has: a label up to the value column, a value up to the frame, 1 mm short of each.
  QCOMPARE(ops[size_t(line)].room, m.valueColumn - m.textGap - m.labelColumn);
  // The op right after a label is its value on the same line, at the value column.
  QCOMPARE(ops[size_t(line) + 1].x, m.valueColumn);
  QCOMPARE(ops[size_t(line) + 1].room, m.frameRight - m.textGap - m.valueColumn);
}

void TestReportLayout::onePageAndTwoPages_data() {
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("pages");
  // 10 pixels per millimetre.
  QTest::newRow("one page") << 8000 << 1;
  // At 254 dpi one millimetre is 10 pixels. The heights are 800, 400 and 297 mm, which need 1, 2
  // and 3 pages.
  QTest::newRow("two pages") << 4000 << 2;
  QTest::newRow("A4 height") << 2970 << 3;
}

void TestReportLayout::onePageAndTwoPages() {
  QFETCH(int, height);
  QFETCH(int, pages);
  const ReportPage page{254, 2100, height};
  const ReportMetrics m = ReportMetrics::of(page);
  const auto ops = layout(ParameterSet(), page);

  QCOMPARE(count(ops, ReportOp::Kind::NewPage), pages - 1);
  QCOMPARE(count(ops, ReportOp::Kind::Frame), pages);
  // The report always ends with the last page's frame.
  QCOMPARE(int(ops.back().kind), int(ReportOp::Kind::Frame));
  QCOMPARE(textsAt(ops, m.dateColumn).count(QStringLiteral("24.12.2024")), pages);

  int pageNo = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const ReportOp &o = ops[i];
    if (o.kind == ReportOp::Kind::Frame) {
      QCOMPARE(o.x, 100);
      QCOMPARE(o.y, 100);
      QCOMPARE(o.right, 2000);
      QCOMPARE(o.bottom, height - 100);
      // A page's frame is drawn when the page is done: a new page or the end follows.
      QVERIFY(i + 1 == ops.size() || ops[i + 1].kind == ReportOp::Kind::NewPage);
      continue;
    }
    // Page 1's header starts at op 0. Every other page's header starts right after its NewPage op.
    if (o.kind == ReportOp::Kind::NewPage || i == 0) {
      ++pageNo;
      // The header: date, title centred on the value column, page number ending 15 mm from the edge.
      const size_t h = o.kind == ReportOp::Kind::NewPage ? i + 1 : i;
      QCOMPARE(ops[h].text, QStringLiteral("24.12.2024"));
      QCOMPARE(ops[h].y, 150);
      const QString title = QStringLiteral("Print settings of Devar Odor edorudezovav");
      QCOMPARE(ops[h + 1].text, title);
      // The title is centred on the value column using the 12 pt width. The +1 is the offset the
      // layout is expected to add.
      QCOMPARE(ops[h + 1].x, m.valueColumn - int(title.size()) * 120 / 2 + 1);
      QCOMPARE(ops[h + 1].font, (ReportFont{12, true, false, false}));
      const QString number = QStringLiteral(" Page - %1 -").arg(pageNo);
      QCOMPARE(ops[h + 2].text, number);
      // The 10 pt page number is 100 pixels per character, so its right end lands 150 pixels (15
      // mm) from the 2100 pixel edge.
      QCOMPARE(ops[h + 2].x + int(number.size()) * 100, 2100 - 150);
      QCOMPARE(ops[h + 2].font, (ReportFont{10, true, false, false}));
      // The first line below it: 3 mm and a line further on later pages.
      if (pageNo > 1)
        QCOMPARE(ops[h + 3].y, 150 + 30 + 50);
      continue;
    }
    // Nothing is printed below the last line position of a page.
    QVERIFY2(o.y < m.fullAt, qPrintable(o.text));
  }
  // Each page seen must match a header, so this checks that no header is missing or extra.
  QCOMPARE(pageNo, pages);
}

void TestReportLayout::everyPageHasContentAndFrame() {
  // Whatever the height, each page carries lines besides its header and
  // exactly one frame, also when the last line fills a page exactly.
  ParameterSet p;
  // Turning this parameter on adds lines to the report. This presumably lets some heights fill a
  // page exactly.
  p.setValue(u"Opft", 7);
  int filledExactly = 0;
  // Stepping by 7 pixels over 1500 to 2600 tries 158 heights. This moves the page break through
  // many different lines.
  for (int height = 1500; height <= 2600; height += 7) {
    const ReportPage page{254, 2100, height};
    const auto ops = layout(p, page);
    int textsOnPage = 0;
    bool framed = false;
    int lastY = 0;
    for (const ReportOp &o : ops) {
      if (o.kind == ReportOp::Kind::NewPage) {
        // More than three texts means the page holds at least one line besides its three header
        // texts. The frame must already be drawn before the break.
        QVERIFY2(framed && textsOnPage > 3, qPrintable(QString::number(height)));
        textsOnPage = 0;
        framed = false;
      } else if (o.kind == ReportOp::Kind::Frame) {
        // A second frame on the same page would fail here. So would any text after the frame
        // (below).
        QVERIFY(!framed);
        framed = true;
      } else {
        QVERIFY2(!framed, qPrintable(QString::number(height)));
        ++textsOnPage;
        lastY = o.y;
      }
    }
    QVERIFY2(framed && textsOnPage > 3, qPrintable(QString::number(height)));
    const ReportMetrics m = ReportMetrics::of(page);
    // Only the last page's final text is checked. A report counts as filled exactly when one more
    // line step reaches fullAt.
    if (lastY + m.lineHeight >= m.fullAt)
      ++filledExactly;
  }
  QVERIFY(filledExactly > 0); // the last line's step ended a page
}

void TestReportLayout::sectionsHeaderAndInformationLine() {
  ParameterSet p;
  {
    // The held values are copied out, changed and set back. The report reads them from the set.
    HeldValues held = p.held();
    held.serial = QStringLiteral("12345");
    held.firmware = QStringLiteral("3.8");
    held.resets = QStringLiteral("12");
    p.setHeld(held);
  }
  const ReportMetrics m = ReportMetrics::of(kA4);
  const auto ops = layout(p);

  // Page 1: header at 15 mm, information line 8 mm below it, first section 8 mm further.
  QCOMPARE(ops[0].y, m.firstLine + m.lineHeight);
  // The serial number, firmware and reset count come from the held values set above. They are
  // printed as one padded line at the label column.
  const int info =
      find(ops, m.labelColumn,
           QStringLiteral("         SNo: 12345               Firmware: 3.8               Reset: 12"));
  QVERIFY(info > 0);
  QCOMPARE(ops[size_t(info)].y, ops[0].y + m.lineHeight + m.gap);
  QCOMPARE(ops[size_t(info)].font, kRegular);

  int last = info;
  // Every section title must appear after the previous one and after the information line, in the
  // order pages() gives.
  for (const PageDef &node : pages()) {
    const int at = find(ops, m.dateColumn, node.title);
    QVERIFY2(at > last, qPrintable(node.title));
    QCOMPARE(ops[size_t(at)].font, kSection);
    last = at;
  }
  // The first section sits one line plus the gap below the information line. This is the same step
  // as from the header to the information line.
  QCOMPARE(ops[size_t(find(ops, m.dateColumn, QStringLiteral("Basic parameters")))].y,
           ops[size_t(info)].y + m.lineHeight + m.gap);
  // Group headings are plain lines at the section column.
  const int output3 = find(ops, m.dateColumn, QStringLiteral("Output 3"));
  // "Output 3" is looked up after its section title, so the group heading is not mistaken for that
  // title.
  QVERIFY(output3 > find(ops, m.dateColumn, QStringLiteral("Input 3 / Output 3")));
  QCOMPARE(ops[size_t(output3)].font, kRegular);
  // Every line text is 9 pt regular, also after a page break.
  for (const ReportOp &o : ops)
    if (o.kind == ReportOp::Kind::Text && o.x == m.valueColumn)
      QCOMPARE(o.font, kRegular);
}

void TestReportLayout::values_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // A null text and the value -99 mean "leave the parameter as it is". values() checks for exactly
  // these markers.
  const QString none;
  // -99 is never set, so the expected text shows the parameter's default.
  const int keep = -99;
  QTest::newRow("flag on") << caption("Aud3") << "Aud3" << keep << none << "+";
  QTest::newRow("flag off") << caption("Aud2") << "Aud2" << keep << none << "-";
  QTest::newRow("choice") << caption("Park") << "Park" << keep << none << "2";
  QTest::newRow("choice with unit") << caption("Tim1") << "Tim1" << keep << none << "15 min";
  QTest::newRow("hours") << caption("Oip4").left(55) << "Oip4" << keep << none << "4 hrs";
  QTest::newRow("unset choice keeps its unit") << caption("Tim1") << "Tim1" << -1 << none << " min";
  QTest::newRow("unset choice without unit") << caption("Tim6") << "Tim6" << -1 << none << QString();
  // The label is that of Oio1, but the value is set on Ots1. The unit in the expected text comes
  // from Ots1's list.
  QTest::newRow("unit from its list") << caption("Oio1") << "Ots1" << 1 << none << "10 min";
  QTest::newRow("option") << caption("Dial") << "Dial" << 1 << none << "Pulse";
  QTest::newRow("option cut") << caption("Blck") << "Blck" << 4 << none
                              << QStringLiteral("Blocking of dialing from Pushbutton 2 is done by openin");
  QTest::newRow("no option") << caption("Serv") << "Serv" << 7 << none << QString();
  QTest::newRow("code") << caption("Khg1") << "Khg1" << keep << "*5"
                        << "*5";
  QTest::newRow("password") << caption("Pass") << "Pass" << keep << none << "# 5738";
  QTest::newRow("confirm code") << caption("Cfk4").left(55) << "Cfk4" << keep << none << "* 69";
  // The confirm prefix is derived from Fccc. It only shows after refreshConfirmPrefix, which
  // values() calls after setting the value.
  QTest::newRow("confirm prefix") << caption("Csc1") << "Fccc" << 11 << none << "# 65";
}

void TestReportLayout::values() {
  QFETCH(QString, label);
  QFETCH(QString, key);
  QFETCH(int, value);
  QFETCH(QString, text);
  ParameterSet p;
  // -99 must match keep in values_data; any other number is written to the parameter.
  if (value != -99)
    p.setValue(key, value);
  if (!text.isNull())
    p.setText(key, text);
  // This runs for every row, so derived prefixes are up to date before layout.
  p.refreshConfirmPrefix();
  const ReportMetrics m = ReportMetrics::of(kA4);
  const auto ops = layout(p);
  const int line = find(ops, m.labelColumn, label);
  QVERIFY(line >= 0);
  // The value is read from the label's line. An empty expected text means the line has nothing, or
  // only an empty text, in the value column.
  QTEST(onLine(ops, line, m.valueColumn), "expected");
}

void TestReportLayout::telephoneNumbers() {
  ParameterSet p;
  // The first number gets a confirm flag. The ninth belongs to the last heading checked below.
  p.setText(u"Tci1", QStringLiteral("0612345"));
  p.setFlag(u"Chk1", true);
  p.setText(u"Tci9", QStringLiteral("P0800F1"));
  const ReportMetrics m = ReportMetrics::of(kTall);
  const auto ops = layout(p, kTall);

  const int emergency = find(ops, m.dateColumn, QStringLiteral("Emergency call"));
  QVERIFY(emergency > 0);
  QCOMPARE(onLine(ops, emergency, m.confirmColumn), QStringLiteral("Confirming"));
  const int first = find(ops, m.phoneColumn, QStringLiteral("0612345"));
  // A number starts one line under its heading, with no gap.
  QCOMPARE(ops[size_t(first)].y, ops[size_t(emergency)].y + m.lineHeight);
  QCOMPARE(onLine(ops, first, m.labelColumn), QStringLiteral("Telephone number"));
  QCOMPARE(onLine(ops, first, m.confirmColumn), QStringLiteral("+"));
  // A telephone number may run up to the confirm column, 1 mm short of it. A value may run up to
  // the frame.
  QCOMPARE(ops[size_t(first)].room, m.confirmColumn - m.textGap - m.phoneColumn);
  // Six emergency numbers, then one each under the other three headings.
  QCOMPARE(textsAt(ops, m.labelColumn).count(QStringLiteral("Telephone number")), 9);
  QCOMPARE(textsAt(ops, m.confirmColumn).count(QStringLiteral("Confirming")), 4);
  const QStringList flags = textsAt(ops, m.confirmColumn);
  // Each heading's "Confirming" comes first, then one flag per number under it. Only the first
  // number's flag is set.
  QCOMPARE(flags.join(QLatin1Char(' ')),
           QStringLiteral("Confirming + - - - - - Confirming + Confirming + Confirming -"));
  const int counter = find(ops, m.dateColumn, QStringLiteral("Call from counter INP3"));
  const int last = find(ops, m.phoneColumn, QStringLiteral("P0800F1"));
  QVERIFY(counter > 0 && last > counter);
  // Tci9 is the one number under the counter heading and follows it directly.
  QCOMPARE(ops[size_t(last)].y, ops[size_t(counter)].y + m.lineHeight);
}

void TestReportLayout::diriruMessageLines_data() {
  QTest::addColumn<int>("opft");
  QTest::addColumn<bool>("lines");
  QTest::newRow("not connected") << 0 << false;
  QTest::newRow("H3 only") << 4 << true;
  QTest::newRow("all three") << 7 << true;
}

void TestReportLayout::diriruMessageLines() {
  QFETCH(int, opft);
  QFETCH(bool, lines);
  ParameterSet p;
  // Each row expects either all three H lines or none of them.
  p.setValue(u"Opft", opft);
  const ReportMetrics m = ReportMetrics::of(kTall);
  const auto ops = layout(p, kTall);
  const int opftLine = find(ops, m.labelColumn, caption("Opft"));
  const int opqsLine = find(ops, m.labelColumn, caption("Opqs").left(m.labelLimit));
  QVERIFY(opftLine > 0 && opqsLine > opftLine);
  const QStringList h{QStringLiteral(" H1 = messsage  to cabin (waiting)"),
                      QStringLiteral(" H2 = messsage  to line (place)"),
                      QStringLiteral(" H3 = messsage  end of call (end)")};
  // y tracks the last line placed. The H lines follow Opft's line one line height apart.
  int y = ops[size_t(opftLine)].y;
  for (const QString &text : h) {
    const int at = find(ops, m.labelColumn, text);
    QCOMPARE(at >= 0, lines);
    if (lines) {
      QVERIFY(at > opftLine && at < opqsLine);
      QCOMPARE(ops[size_t(at)].y, y + m.lineHeight);
      y += m.lineHeight;
    }
  }
  // Opqs comes one line after the last H line, or right after Opft's line when no H lines are
  // printed.
  QCOMPARE(ops[size_t(opqsLine)].y, y + m.lineHeight);
}

void TestReportLayout::translatedTexts() {
  test::TempHome home;
  const QString file = home.file(QStringLiteral("Deutsch.lng"));
  // The language file has sections of numbered entries with CRLF line ends. The non-ASCII byte
  // must load as the ä that the expected caption contains.
  test::writeFile(file, "[Menu]\r\n6=Drucken\r\n29=Neustarts\r\n"
                        "[Tree]\r\n7=Zeitparameter\r\n"
                        "[Main]\r\n7=Min.\r\n"
                        "[Page7]\r\n2=Maximale Gespr\xe4"
                        "chsdauer\r\n"
                        "[Page10]\r\n3=Best\xe4tigung mit Code\r\n"
                        "[Message]\r\n24=Einstellungen\r\n");
  // A freshly made table holds only what load reads from the file. Entries the file lacks fall
  // back to English, as the Att4 check shows.
  LanguageTable texts;
  QVERIFY(texts.load(file));
  const ReportMetrics m = ReportMetrics::of(kA4);
  const auto ops = layout(ParameterSet(), kA4, texts);

  const QString title = QStringLiteral("Drucken Einstellungen");
  // The translated title is found at its centred x. This checks both the text and that centring
  // uses its own length.
  QVERIFY(find(ops, m.valueColumn - int(title.size()) * 120 / 2 + 1, title) >= 0);
  QVERIFY(find(ops, m.dateColumn, QStringLiteral("Zeitparameter")) > 0);
  const int line = find(ops, m.labelColumn, QStringLiteral("Maximale Gesprächsdauer"));
  QVERIFY(line > 0);
  QCOMPARE(onLine(ops, line, m.valueColumn), QStringLiteral("15 Min."));
  // The reset label of the information line comes from the file. The padding in front of it stays.
  QVERIFY(textsAt(ops, m.labelColumn).first().endsWith(QStringLiteral("Neustarts: ")));
  // The "Confirming" heading is cut to 15 characters.
  QCOMPARE(textsAt(ops, m.confirmColumn).first(), QStringLiteral("Bestätigung mit"));
  // A caption the file leaves alone stays English; Att4's line has no label.
  const int att4 =
      find(ops, m.valueColumn, QStringLiteral("Without delay open microphone after confirmation"));
  QVERIFY(att4 > 0);
  // Att4's caption is printed in the value column. The label column on its line stays empty.
  QCOMPARE(onLine(ops, att4, m.labelColumn), QString());
}

void TestReportLayout::noPageWithoutSize() {
  // Zero dpi, zero width or a negative height each give an empty op list rather than a partial
  // page.
  QVERIFY(layout(ParameterSet(), ReportPage{0, 4960, 7016}).empty());
  QVERIFY(layout(ParameterSet(), ReportPage{600, 0, 7016}).empty());
  QVERIFY(layout(ParameterSet(), ReportPage{600, 4960, -1}).empty());
}

// The test runs without a GUI application. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestReportLayout)
#include "tst_reportlayout.moc"
