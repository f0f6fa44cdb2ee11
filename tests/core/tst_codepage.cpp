/*
 * Tests the legacy code page conversions, selected by the TOLMASET_CODEPAGE environment variable:
 * an unset variable gives windows-1250, and an unknown name falls back to it. The built-in 1250
 * table is checked byte by byte against Qt's converter; toLegacy and fromLegacy are checked on
 * data rows, and decodeTextFile and encodeTextFile on file contents. decodeTextFile takes bytes as
 * UTF-8 only behind a byte-order mark, and encodeTextFile writes code page bytes only while they
 * read back unchanged. The variable is saved in initTestCase, unset after every test run and put
 * back at the end, so rows never see each other's setting.
 */
#include "texts/CodePage.h"
#include "texts/CodePage1250.h"

#include <QStringDecoder>
#include <QTest>

using namespace tolmaset;

class TestCodePage : public QObject {
  Q_OBJECT

  QByteArray m_oldCodePage;
  bool m_hadCodePage = false;

  // A null name unsets the variable, so the library falls back to its default code page.
  void setCodePage(const char *name) {
    if (name)
      qputenv("TOLMASET_CODEPAGE", name);
    else
      qunsetenv("TOLMASET_CODEPAGE");
  }

private Q_SLOTS:
  void initTestCase() {
    m_hadCodePage = qEnvironmentVariableIsSet("TOLMASET_CODEPAGE");
    m_oldCodePage = qgetenv("TOLMASET_CODEPAGE");
  }
  // QTest calls this after every data row as well as every test function, so a row that picks
  // windows-1252 cannot change the rows that follow it.
  void cleanup() { setCodePage(nullptr); }
  void cleanupTestCase() {
    // When the variable was unset at the start, cleanup has already left it unset, so only a saved
    // value needs writing back.
    if (m_hadCodePage)
      qputenv("TOLMASET_CODEPAGE", m_oldCodePage);
  }

  // The built-in table must agree with the platform converter wherever the
  // code page defines a character, so a build without ICU writes the same
  // bytes.
  void builtInTableMatchesConverter() {
    QStringDecoder icu("windows-1250");
    if (!icu.isValid())
      QSKIP("Qt has no windows-1250 converter here");
    // Each byte is decoded on its own, and resetState keeps the converter from carrying state over
    // from the previous byte.
    for (int b = 0; b < 256; ++b) {
      const QByteArray byte(1, char(b));
      icu.resetState();
      const QString viaIcu = icu.decode(byte);
      const QString viaTable = decode1250(byte);
      // Qt returns the replacement character for bytes the code page leaves undefined, so only
      // defined bytes are compared.
      if (viaIcu != QString(QChar::ReplacementCharacter))
        QCOMPARE(viaTable, viaIcu);
      // The reverse mapping is checked only for characters at or above U+00A0, or for high bytes
      // that map past Latin-1. Bytes below these, such as ASCII, are only decoded.
      if (viaTable.at(0).unicode() >= 0xA0 || (b >= 0x80 && viaTable.at(0).unicode() > 0xFF))
        QCOMPARE(encode1250(viaTable), byte);
    }
  }

  void legacyBytes_data() {
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    const QString czech = QStringLiteral("P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148");
    QTest::newRow("default 1250") << QByteArray() << czech
                                  << QByteArray("P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2");
    QTest::newRow("euro and quotes") << QByteArray() << QStringLiteral("\u20ac \u201ex\u201c")
                                     << QByteArray("\x80 \x84x\x93");
    QTest::newRow("missing character becomes ?")
        << QByteArray() << QStringLiteral("a\u00e8\u263ab\U0001F600c") << QByteArray("a??b?c");
    // Zero-width characters and variation selectors are characters too.
    QTest::newRow("invisible characters become ?")
        << QByteArray() << QStringLiteral("a\u200Bb\uFEFFc\u2060d\uFE0Fe\U000E0100f")
        << QByteArray("a?b?c?d?e?f");
    // SUB is a character of its own, not the mark of a missing one.
    QTest::newRow("SUB stays, missing ones become ?")
        << QByteArray() << QStringLiteral("\u001A\u263A\u00e8\u001A") << QByteArray("\x1A??\x1A");
    // windows-1252 holds è but not č, so the same kind of text now loses a different letter.
    QTest::newRow("windows-1252 by environment")
        << QByteArray("windows-1252") << QStringLiteral("\u00e8\u010d") << QByteArray("\xE8?");
    // Neither are characters swapped for similar ones (U+0100 is not written as A), nor are
    // invisible ones dropped; each becomes its own '?'.
    QTest::newRow("windows-1252: no look-alikes, no vanishing")
        << QByteArray("windows-1252") << QStringLiteral("\u001A\u0100\u200B\u00e8\u2060\uFEFF")
        << QByteArray("\x1A??\xE8??");
    QTest::newRow("unknown name falls back to 1250")
        << QByteArray("no-such-codepage") << QStringLiteral("\u010d") << QByteArray("\xE8");
  }
  void legacyBytes() {
    QFETCH(QByteArray, codePage);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // An empty codePage column means the variable is unset, so the default code page applies.
    setCodePage(codePage.isEmpty() ? nullptr : codePage.constData());
    QCOMPARE(toLegacy(text), bytes);
    // A '?' may stand for any lost character, so the reverse conversion is checked only on rows
    // without one.
    if (!bytes.contains('?'))
      QCOMPARE(fromLegacy(bytes), text);
  }

  void codePageName() {
    QCOMPARE(legacyCodePageName(), QStringLiteral("windows-1250"));
    setCodePage("windows-1252");
    QCOMPARE(legacyCodePageName(), QStringLiteral("windows-1252"));
    setCodePage("no-such-codepage");
    QCOMPARE(legacyCodePageName(), QStringLiteral("windows-1250"));
  }

  void textFileDetection_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString czech = QStringLiteral("\u017dlu\u0165ou\u010dk\u00fd");
    QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + czech.toUtf8() << czech;
    // Without the mark bytes that also form UTF-8 are still the code page's.
    QTest::newRow("1250 that is valid utf-8") << QByteArray("\xC3\xA9") << QStringLiteral("\u0102\u00a9");
    QTest::newRow("1250") << QByteArray("\x8Elu\x9Dou\xE8k\xFD") << czech;
    // Valid UTF-8 lead byte with a broken continuation is not UTF-8.
    QTest::newRow("1250 that starts like utf-8") << QByteArray("\xC8\x41") << QStringLiteral("\u010cA");
    QTest::newRow("ascii") << QByteArray("[Message]\r\n27=x\r\n") << QStringLiteral("[Message]\r\n27=x\r\n");
  }
  void textFileDetection() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeTextFile(bytes), text);
  }

  // A file the program writes reads back exactly: in the code page while it
  // holds every character, else as UTF-8 with a byte-order mark.
  void textFileRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("legacy");
    QTest::newRow("ascii") << QStringLiteral("[PATH]\r\nFIRM=/fw/a.HEX\r\n") << true;
    QTest::newRow("1250 bytes that form utf-8") << QStringLiteral("2=\u0102\u00a9\r\n") << true;
    // The code page bytes of this text would begin with the byte-order mark, and decodeTextFile
    // would then read them as UTF-8. The encoder must therefore write UTF-8 with the mark instead.
    QTest::newRow("1250 text that starts like the mark") << QStringLiteral("\u010f\u00bb\u017c[x]") << false;
    QTest::newRow("greek path") << QStringLiteral("FIRM=/home/t/\u0395\u03bb\u03bb/fw.HEX\r\n") << false;
    // SUB exists in the code page but the zero-width space does not, and one missing character is
    // enough to send the whole file to UTF-8.
    QTest::newRow("zero-width and SUB") << QStringLiteral("a\u200Bb\u001A") << false;
  }
  void textFileRoundTrip() {
    QFETCH(QString, text);
    QFETCH(bool, legacy);
    const QByteArray bytes = encodeTextFile(text);
    // A legacy file is byte for byte the toLegacy output, and every other file starts with the
    // UTF-8 mark.
    QCOMPARE(bytes == toLegacy(text), legacy);
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), !legacy);
    QCOMPARE(decodeTextFile(bytes), text);
  }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
