// Byte <-> text converters against the digit-code table.

#include "link/Converters.h"

#include <QTest>

using namespace tolmaset;

class TestConverters : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void numberForms_data();
  void numberForms();
  void decimalToHexRejectsOtherForms_data();
  void decimalToHexRejectsOtherForms();
  void digitCodes_data();
  void digitCodes();
  void nibbles_data();
  void nibbles();
  void codeTable_data();
  void codeTable();
};

// Values outside 0..255 give empty text in both forms. Hex is two uppercase digits, and
// DecimalToHex must give back the hex of every valid decimal.
void TestConverters::numberForms_data() {
  QTest::addColumn<int>("byte");
  QTest::addColumn<QString>("decimal");
  QTest::addColumn<QString>("hex");
  QTest::newRow("0") << 0 << "0"
                     << "00";
  QTest::newRow("10") << 10 << "10"
                      << "0A";
  QTest::newRow("85") << 85 << "85"
                      << "55";
  QTest::newRow("171") << 171 << "171"
                       << "AB";
  QTest::newRow("255") << 255 << "255"
                       << "FF";
  QTest::newRow("below") << -1 << ""
                         << "";
  QTest::newRow("above") << 256 << ""
                         << "";
}

void TestConverters::numberForms() {
  QFETCH(int, byte);
  QFETCH(QString, decimal);
  QFETCH(QString, hex);
  QCOMPARE(ByteToDecimal(byte), decimal);
  QCOMPARE(ByteToHex(byte), hex);
  if (!decimal.isEmpty())
    QCOMPARE(DecimalToHex(decimal), hex);
}

// DecimalToHex accepts only the plain decimal form of 0 to 255: no leading zero, sign, blank, hex
// digit or fourth digit.
void TestConverters::decimalToHexRejectsOtherForms_data() {
  QTest::addColumn<QString>("input");
  QTest::newRow("empty") << "";
  QTest::newRow("256") << "256";
  QTest::newRow("leading zero") << "07";
  QTest::newRow("sign") << "-1";
  QTest::newRow("blank") << " 7";
  QTest::newRow("hex") << "FF";
  QTest::newRow("too long") << "1000";
}

void TestConverters::decimalToHexRejectsOtherForms() {
  QFETCH(QString, input);
  QCOMPARE(DecimalToHex(input), QString());
}

// DigitCodeToChar maps 1-9 to themselves, 0 to 'D', 10 to '0', 11 to 14 to '*', '#', 'P' and 'R',
// and 16 to '-'. Code 15 and every other value give empty text.
void TestConverters::digitCodes_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("expected");
  QTest::newRow("0 is D") << 0 << "D";
  QTest::newRow("1") << 1 << "1";
  QTest::newRow("9") << 9 << "9";
  QTest::newRow("10 is 0") << 10 << "0";
  QTest::newRow("11") << 11 << "*";
  QTest::newRow("12") << 12 << "#";
  QTest::newRow("13") << 13 << "P";
  QTest::newRow("14") << 14 << "R";
  QTest::newRow("15 ends") << 15 << "";
  QTest::newRow("16") << 16 << "-";
  QTest::newRow("17 no code") << 17 << "";
  QTest::newRow("254 no code") << 254 << "";
  QTest::newRow("255 erased") << 255 << "";
  QTest::newRow("negative") << -3 << "";
}

void TestConverters::digitCodes() {
  QFETCH(int, code);
  QFETCH(QString, expected);
  QCOMPARE(DigitCodeToChar(code), expected);
}

// PackedDigitPair reads the low nibble first, then the high one, each through the packed table,
// and leaves out a nibble with no character: 0x7E gives '7' because E reads as nothing. LeadDigit
// reads only the low nibble through the lead table, where 0 is '0', 13 is 'P' and 14 is 'R', so
// 0xED gives 'P' but an empty pair.
void TestConverters::nibbles_data() {
  QTest::addColumn<int>("byte");
  QTest::addColumn<QString>("pair");
  QTest::addColumn<QString>("lead");
  QTest::newRow("0x15 low first") << 0x15 << "51"
                                  << "5";
  QTest::newRow("0xBB") << 0xBB << "**"
                        << "*";
  QTest::newRow("0xCA") << 0xCA << "0#"
                        << "0";
  QTest::newRow("zero nibbles") << 0x00 << "00"
                                << "0";
  QTest::newRow("P and R only lead") << 0xED << ""
                                     << "P";
  QTest::newRow("R lead, high 7") << 0x7E << "7"
                                  << "R";
  QTest::newRow("F low") << 0x3F << "3"
                         << "";
  QTest::newRow("0xFF") << 0xFF << ""
                        << "";
  QTest::newRow("confirm bit") << 0x95 << "59"
                               << "5";
  QTest::newRow("not a byte") << 256 << ""
                              << "";
}

void TestConverters::nibbles() {
  QFETCH(int, byte);
  QFETCH(QString, pair);
  QFETCH(QString, lead);
  QCOMPARE(PackedDigitPair(byte), pair);
  QCOMPARE(LeadDigit(byte), lead);
}

Q_DECLARE_METATYPE(tolmaset::CodeUse)

void TestConverters::codeTable_data() {
  // Each reads string spells codes 0, 1, 2 and so on in order. The lead and packed tables read
  // code 0 as '0', packed has no character for 13 and 14, and F is stored only in the phone and
  // lead tables.
  QTest::addColumn<CodeUse>("use");
  QTest::addColumn<QString>("reads");  // character of codes 0, 1, 2 ...; "." none
  QTest::addColumn<QString>("stored"); // characters that have a code there
  QTest::newRow("codes") << CodeUse::Codes << "D1234567890*#PR.-"
                         << "D1234567890*#PR-";
  QTest::newRow("phone") << CodeUse::Phone << "D1234567890*#PR.-"
                         << "D1234567890*#PR-F";
  QTest::newRow("lead") << CodeUse::Lead << "01234567890*#PR."
                        << "1234567890*#PRF";
  QTest::newRow("packed") << CodeUse::Packed << "01234567890*#..."
                          << "1234567890*#PR";
  QTest::newRow("nibble") << CodeUse::Nibble << "D1234567890*#PR."
                          << "D1234567890*#PR";
}

// What a code reads as, stored again, gives the code back; the only other
// forms are nibble 0 read as "0" and the stored-only F, P and R.
void TestConverters::codeTable() {
  QFETCH(CodeUse, use);
  QFETCH(QString, reads);
  QFETCH(QString, stored);
  // Codes past the end of reads, and '.' places, must give empty text. Every code that reads a
  // character must store back to itself, except code 0 read as '0', because '0' stores as 10.
  for (int code = 0; code <= 255; ++code) {
    const QString want = code < reads.size() && reads[code] != u'.' ? QString(reads[code]) : QString();
    const QString got = codeCharacter(code, use);
    QVERIFY2(got == want, qPrintable(QStringLiteral("code %1 reads '%2'").arg(code).arg(got)));
    if (!got.isEmpty() && !(code == 0 && got == QLatin1String("0")))
      QCOMPARE(characterCode(got.at(0), use), code);
  }
  // Scans printable characters up to U+017F. Exactly the stored ones must have a code, and any
  // stored character whose code reads otherwise must be F, which shares R's code, or P or R where
  // the table reads nothing.
  for (char16_t c = 0x20; c < 0x180; ++c) {
    const int code = characterCode(QChar(c), use);
    QVERIFY2((code >= 0) == stored.contains(QChar(c)), qPrintable(QString(QChar(c))));
    const QString back = code >= 0 ? codeCharacter(code, use) : QString();
    if (code >= 0 && back != QString(QChar(c))) // stored forms the table reads otherwise
      QVERIFY2((c == u'F' && back == QLatin1String("R")) || ((c == u'P' || c == u'R') && back.isEmpty()),
               qPrintable(QString(QChar(c))));
  }
}

QTEST_APPLESS_MAIN(TestConverters)
#include "tst_converters.moc"
