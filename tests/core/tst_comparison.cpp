// The comparison of readings with hand-built image pairs: normalisation,
// the important filter, the names and column formats of the listing, the
// choice of the image to keep, and the log lines.

#include "app/CommLog.h"
#include "compare/Comparison.h"
#include "params/ParameterSet.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// The default image with bytes changed: position (1-based) -> value.
QByteArray image(std::initializer_list<std::pair<int, int>> changes = {}) {
  // Builds the image of a default ParameterSet and overwrites the listed bytes. Positions are
  // 1-based so they match the numbering of the names and the listing, which is why each index is
  // pos - 1.
  QByteArray b = alarmImage(ParameterSet());
  for (const auto &[pos, v] : changes)
    b[pos - 1] = char(v);
  return b;
}

// One expected listing row: the 50-character name, then the previous value right-aligned in five
// places and the fresh one in four. For example, 10 and 255 give '  <    10 /  >  255'.
QString line(const QString &name, int a, int b) {
  return name + QStringLiteral("  < %1 /  > %2").arg(a, 5).arg(b, 4);
}

} // namespace

class TestComparison : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void listing_data();
  void listing();
  void names();
  void namesFollowTheLanguage();
  void keepAnImage_data();
  void keepAnImage();
  void logLines();
};

// Each row gives two images and the positions expected in the full and important listings after
// both images are normalised. At 81 and 209 the pairs 0x75/0x05 and 0xF3/0x83 differ only in bits
// 4-6 (0x70), all set on one side, so they count as equal. At 97, 0x35 has only bits 4 and 5 set,
// so it stays. At 253, 0x41 and 0x7F share their top two bits.
void TestComparison::listing_data() {
  QTest::addColumn<QByteArray>("previous");
  QTest::addColumn<QByteArray>("fresh");
  QTest::addColumn<QList<int>>("all");       // positions listed in the full view
  QTest::addColumn<QList<int>>("important"); // and in the important view
  QTest::newRow("equal") << image() << image() << QList<int>() << QList<int>();
  QTest::newRow("number lead with bits 4-6 set")
      << image({{81, 0x75}, {209, 0xF3}}) << image({{81, 0x05}, {209, 0x83}}) << QList<int>() << QList<int>();
  QTest::newRow("number lead otherwise")
      << image({{97, 0x35}}) << image({{97, 0x05}}) << QList<int>{97} << QList<int>{97};
  QTest::newRow("253 keeps its two highest bits")
      << image({{253, 0x41}}) << image({{253, 0x7F}}) << QList<int>() << QList<int>();
  QTest::newRow("253 high bits differ")
      << image({{253, 0x41}}) << image({{253, 0x81}}) << QList<int>{253} << QList<int>{253};
  // Positions 14, 78, 230 and 256 are listed in full but are never important. In the mixed row, 15
  // drops out of the important view while 1 and 244 stay.
  QTest::newRow("changes on its own")
      << image({{14, 1}, {78, 38}, {230, 0x12}, {256, 0}})
      << image({{14, 2}, {78, 39}, {230, 0x13}, {256, 9}}) << QList<int>{14, 78, 230, 256} << QList<int>();
  QTest::newRow("mixed") << image({{1, 0x0A}, {15, 3}, {244, 0}}) << image({{1, 0xFF}, {15, 4}, {244, 1}})
                         << QList<int>{1, 15, 244} << QList<int>{1, 244};
}

void TestComparison::listing() {
  QFETCH(QByteArray, previous);
  QFETCH(QByteArray, fresh);
  QFETCH(QList<int>, all);
  QFETCH(QList<int>, important);
  const QStringList names = compareNames(LanguageTable::english());
  // The expected values are taken after normalisation, because these normalised images are what
  // compareLines is given.
  normaliseImage(previous);
  normaliseImage(fresh);
  // Unfiltered, every changed position must appear; filtered, only the important ones. Both views
  // run in ascending position order.
  for (bool filter : {false, true}) {
    QStringList expected;
    for (int pos : filter ? important : all)
      expected << line(names[pos - 1], quint8(previous[pos - 1]), quint8(fresh[pos - 1]));
    QCOMPARE(compareLines(previous, fresh, names, filter), expected);
  }
  // Pins one literal line as well, independent of line(): position 1 going from 0x0A to 0xFF, with
  // 'Dial' padded to 50.
  if (all.contains(1))
    QCOMPARE(compareLines(previous, fresh, names, false).first(),
             QStringLiteral("Dial").leftJustified(50) + QStringLiteral("  <    10 /  >  255"));
}

void TestComparison::names() {
  const QStringList n = compareNames(LanguageTable::english());
  // There is one name per byte of the 256-byte image, and each is exactly 50 characters: padded,
  // cut, or built from a text plus a suffix.
  QCOMPARE(n.size(), 256);
  for (const QString &name : n)
    QVERIFY2(name.size() == 50, qPrintable(name));
  const auto padded = [](const char *text, int length) {
    return QString::fromLatin1(text).leftJustified(length);
  };
  QCOMPARE(n[0], padded("Dial", 50));
  // Suffixes stay inside the 50 characters. The text is padded to 48 before ' 2' or ' d', to 47
  // before '/01' or '/16', or to 44 before two numbers such as '/03/04'.
  QCOMPARE(n[4], padded("Password for access to programming from a phone", 48) + " 2");
  QCOMPARE(n[12], padded("Time of service call", 48) + " d");
  QCOMPARE(n[15], padded("CHK-EEPROM", 50));
  QCOMPARE(n[77], padded("Version", 50));
  QCOMPARE(n[80], padded("Emergency call/11 Telephone number", 47) + "/01");
  QCOMPARE(n[175], padded("Emergency call/16 Telephone number", 47) + "/16");
  QCOMPARE(n[176], padded("Service call/22 Telephone number", 47) + "/01");
  QCOMPARE(n[225], padded("Last call numbers -1", 44) + "/03/04");
  QCOMPARE(n[239], padded("Last call numbers -2", 44) + "/15/16");
  // A text longer than 50 characters is cut at 50 and gets no suffix.
  QCOMPARE(n[252], QStringLiteral("Automatic test of acoustic path + Automatic test o"));
  QCOMPARE(n[255], padded("CHK-FW", 50));
  // The header places 'Orig.' and '  New' in the same five-character columns that the values use.
  QCOMPARE(compareHeader(LanguageTable::english()),
           padded("Parameter", 50) + QStringLiteral("  < Orig. /  >   New"));
}

void TestComparison::namesFollowTheLanguage() {
  TempHome home;
  const QString lng = home.file(QStringLiteral("Test.lng"));
  // Entry 1 of [Page1] becomes the first compare name, and keys 7, 8 and 9 of [Compare] become the
  // header's three column labels.
  writeFile(lng, "[Page1]\r\n1=41 Dial:\r\n[Compare]\r\n7=Param\r\n8=Previous\r\n9=Nove\r\n");
  LanguageTable t;
  QVERIFY(t.load(lng));
  QCOMPARE(compareNames(t).first(), QStringLiteral("41 Dial:").leftJustified(50));
  // Column labels take five characters: 'Previous' keeps only its last five, 'vious', and 'Nove'
  // is right-aligned.
  QCOMPARE(compareHeader(t),
           QStringLiteral("Param").leftJustified(50) + QStringLiteral("  < vious /  >  Nove"));
}

void TestComparison::keepAnImage_data() {
  QTest::addColumn<bool>("previous");
  QTest::newRow("return previous value") << true;
  QTest::newRow("use new reading value") << false;
}

void TestComparison::keepAnImage() {
  QFETCH(bool, previous);
  ParameterSet before;
  before.setValue(u"Dial", 1);
  ParameterSet after;
  after.setValue(u"Tim8", 30);
  // The readings differ only in Dial (1 before) and Tim8 (30 after), and params holds neither. The
  // chosen image alone therefore decides both values, and the listing has two lines.
  ReadingImages images{alarmImage(before), alarmImage(after)};
  ParameterSet params; // neither
  Comparison c(images, params, LanguageTable::english());
  c.show();
  QCOMPARE(c.lines().size(), 2);
  QCOMPARE(previous ? c.returnPrevious() : c.useNew(), BlockError::None);
  // returnPrevious loads Dial 1 and the default set's Tim8 of 50. useNew loads Dial 0 and Tim8 30.
  QCOMPARE(params.value(u"Dial"), previous ? 1 : 0);
  QCOMPARE(params.value(u"Tim8"), previous ? 50 : 30);
  // Either choice leaves both images equal to the normalised form of the chosen reading, as the
  // listing showed it.
  QCOMPARE(images.previous, images.fresh);
  QByteArray chosen = alarmImage(previous ? before : after);
  normaliseImage(chosen); // kept as shown
  QCOMPARE(images.previous, chosen);

  // An image the decoder refuses leaves the parameters alone.
  images.fresh[15] = 0;
  // Byte 16, named CHK-EEPROM in the listing, is now zero in the fresh image. useNew must report
  // BlockError::Eeprom, and params must still equal this copy.
  const ParameterSet kept = params;
  Comparison d(images, params, LanguageTable::english());
  d.show();
  QCOMPARE(d.useNew(), BlockError::Eeprom);
  QVERIFY(params == kept);
}

void TestComparison::logLines() {
  TempHome home;
  CommLog log(home.file(QStringLiteral("log.txt")));
  log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("test"));
  // The readings differ at positions 14 and 33, and only 33 is important, so the filtered block
  // lists a single line.
  ReadingImages images{image({{14, 1}, {33, 0}}), image({{14, 2}, {33, 1}})};
  ParameterSet params;
  Comparison c(images, params, LanguageTable::english(), &log);
  c.show();
  c.filterImportant();
  c.useNew();
  c.close();
  c.close(); // closing twice logs once
  log.StopLog(CommLog::StopVariant::Menu);
  const QStringList names = compareNames(LanguageTable::english());
  // Both rules are 91 characters long: 91 '=' for the heavy rule, and 45 '-*' pairs plus one '-'
  // for the light rule.
  const QString heavy(91, u'=');
  const QString light = QStringLiteral("-*").repeated(45) + u'-';
  // The logged header differs from compareHeader: its last column is 'New' with no padding.
  const QString fixed = QStringLiteral("Parameter").leftJustified(50) + QStringLiteral("  < Orig. /  > New");
  // The expected order is the full listing from show, then the filtered one from filterImportant
  // with no light rule after its heading, then the useNew line, then a single close line.
  const QStringList expected = {
      heavy,
      QStringLiteral("Begin compare - result:"),
      light,
      fixed,
      line(names[13], 1, 2),
      line(names[32], 0, 1),
      light,
      light,
      QStringLiteral("Begin compare, FILTER IMPORTANT - result:"),
      fixed,
      line(names[32], 0, 1),
      light,
      QStringLiteral("Use new reading parameters"),
      QStringLiteral("End of Compare"),
      heavy,
  };
  const QString text = QString::fromLatin1(readFile(log.path()));
  // Lines are joined with CRLF and the block must end with one. contains() leaves room for the
  // StartLog and StopLog lines around it.
  QVERIFY2(text.contains(expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")), qPrintable(text));
  QCOMPARE(text.count(QStringLiteral("End of Compare")), 1);
}

QTEST_GUILESS_MAIN(TestComparison)
#include "tst_comparison.moc"
