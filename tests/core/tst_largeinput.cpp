// Every reader takes a 1 MB input of an awkward shape in time that grows
// with its length: a clean refusal or a clean result, never a walk that
// revisits the input for each line. A walk that rescans 100,000 lines for
// each line takes minutes; the limits below are many times what a linear
// one needs on a loaded machine (a second in an optimised build, some
// seconds in a sanitizer build).

#include "app/ConfigIni.h"
#include "firmware/HexImage.h"
#include "link/Blocks.h"
#include "link/Identity.h"
#include "params/SettingsFile.h"
#include "support/TestSupport.h"
#include "texts/CodePage.h"
#include "texts/CodePage1250.h"
#include "texts/LanguageTable.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// 1 MiB, which is 1,048,576 bytes.
constexpr qsizetype kSize = 1 << 20;
#if defined(__SANITIZE_ADDRESS__)
// A build that defines __SANITIZE_ADDRESS__ gets six times the limit of other builds.
constexpr qint64 kLimitMs = 60000;
#else
constexpr qint64 kLimitMs = 10000;
#endif

// The piece repeated up to 1 MB.
QByteArray filled(const QByteArray &piece) {
  // Repeating the piece kSize / size + 1 times always reaches at least kSize. For example, " \t"
  // gives 524,289 copies, 1,048,578 bytes, cut to 1,048,576.
  QByteArray out = piece.repeated(kSize / piece.size() + 1);
  out.truncate(kSize);
  return out;
}

// A valid HEX file of as many data records as fit in 1 MB: far more frames
// than the loader takes.
QByteArray manyRecords() {
  QByteArray out;
  // Addresses step by 16 and are masked to 0xFFF0, so after 0xFFF0 they wrap to 0. The loop ends
  // only when the text reaches 1 MiB.
  for (int address = 0x10; out.size() < kSize; address = (address + 16) & 0xFFF0)
    out += hexRecord(0, address, QByteArray(16, '\x5A'));
  return out;
}

enum class Reader { Hex, Settings, Language, ConfigIni, Identity, Blocks, CodePage };

// The results of the Hex, Settings and Identity readers are not checked, only the time taken. The
// Language, ConfigIni and Blocks cases also check their results.
void read(Reader reader, const QByteArray &bytes, const TempHome &home) {
  switch (reader) {
  case Reader::Hex: {
    FirmwareImage image;
    HexError error;
    parseHexImage(bytes, &image, &error);
    break;
  }
  case Reader::Settings: {
    ParameterSet p;
    decodeSettings(bytes, p);
    break;
  }
  case Reader::Language: {
    const QString path = home.file(QStringLiteral("Big.lng"));
    writeFile(path, bytes);
    LanguageTable t;
    // The load must succeed whatever the content, and writing the table back is timed as well.
    QVERIFY(t.load(path));
    t.toLngFile();
    break;
  }
  case Reader::ConfigIni: {
    const QString path = home.file(QStringLiteral("Config.ini"));
    writeFile(path, bytes);
    ConfigIni ini(path);
    ini.readStartup();
    const WindowGeometry saved{.left = 5, .top = 5, .height = 700, .width = 1000};
    // After the large file is read, the closing write must still succeed and the geometry it
    // stores must read back unchanged.
    QVERIFY(ini.writeClosing(QStringLiteral("English.lng"), true, saved));
    QCOMPARE(ini.readActivation(), saved);
    break;
  }
  case Reader::Identity: {
    IdentityValues v;
    ParseIdentity(bytes, v);
    break;
  }
  case Reader::Blocks:
    for (Module m : {Module::Alarm, Module::Option, Module::Switch}) {
      ParameterSet p;
      // 1 MiB is not an accepted block length for any of the three modules.
      QCOMPARE(readBlock(m, bytes, p), BlockError::WrongLength);
    }
    break;
  case Reader::CodePage: {
    const QString text = fromLegacy(bytes);
    toLegacy(text);
    encode1250(decode1250(bytes));
    decodeTextFile(bytes);
    // The bytes are reinterpreted as size/2 UTF-16 units, so arbitrary 16-bit values, lone
    // surrogates included, also go through toLegacy and encode1250.
    QString utf16(bytes.size() / 2, Qt::Uninitialized);
    memcpy(utf16.data(), bytes.constData(), size_t(utf16.size()) * 2);
    toLegacy(utf16);
    encode1250(utf16);
    break;
  }
  }
}

} // namespace

// Needed so QTest::addColumn<Reader> can hold the enum in a test row.
Q_DECLARE_METATYPE(Reader)

class TestLargeInput : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void megabyte_data();
  void megabyte();
};

void TestLargeInput::megabyte_data() {
  QTest::addColumn<Reader>("reader");
  QTest::addColumn<QByteArray>("bytes");
  const QByteArray blanks = filled(" \t");
  const QByteArray lineEnds = filled("\r\n\r\r\n\n");
  const QByteArray oneLine = filled("A");
  const QByteArray binary = filled(QByteArray::fromHex("00FF8081C3A9E2829A0A0D5B3D"));
  const QByteArray text1250 = filled("P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2\r\n");
  const QByteArray utf8 = filled("P\xc5\x99\xc3\xadli\xc5\xa1 \xe2\x82\xac\r\n");

  // The run of blanks comes before the end-of-file record.
  QTest::newRow("hex: blanks") << Reader::Hex << blanks + ":00000001FF";
  QTest::newRow("hex: line ends") << Reader::Hex << lineEnds;
  // A single colon followed by 1 MiB of hex digits on one line.
  QTest::newRow("hex: one long record") << Reader::Hex << ":" + filled("0123456789ABCDEF");
  QTest::newRow("hex: colons") << Reader::Hex << filled(":\n");
  QTest::newRow("hex: too many records") << Reader::Hex << manyRecords();
  // 1 MiB of blanks comes before one valid data record.
  QTest::newRow("hex: leading blanks") << Reader::Hex << blanks + hexRecord(0, 0x10, "ab");
  QTest::newRow("settings: zeros") << Reader::Settings << QByteArray(kSize, '\0');
  QTest::newRow("settings: blanks") << Reader::Settings << blanks;
  QTest::newRow("language: sections") << Reader::Language << filled("[Message]\r\n");
  QTest::newRow("language: one key again and again") << Reader::Language << filled("27=text\r\n");
  QTest::newRow("language: one long value") << Reader::Language << "[Message]\r\n27=" + oneLine;
  QTest::newRow("language: brackets") << Reader::Language << filled("[");
  QTest::newRow("language: legacy text") << Reader::Language << "[Message]\r\n" + text1250;
  QTest::newRow("language: utf-8 text") << Reader::Language << "[Message]\r\n" + utf8;
  QTest::newRow("config: one section again and again") << Reader::ConfigIni << filled("[SIZE]\r\n");
  QTest::newRow("config: one key again and again")
      << Reader::ConfigIni << "[SIZE]\r\n" + filled("Left=1\r\n");
  QTest::newRow("config: many sections") << Reader::ConfigIni << filled("[S]\r\nx=1\r\n");
  QTest::newRow("config: one long line") << Reader::ConfigIni << oneLine;
  QTest::newRow("config: lone CRs") << Reader::ConfigIni << filled("[SIZE]\rLeft=1\r");
  QTest::newRow("identity") << Reader::Identity << filled("VCJIDUTHS");
  QTest::newRow("blocks") << Reader::Blocks << binary;
  QTest::newRow("code page: bytes") << Reader::CodePage << binary;
  QTest::newRow("code page: legacy text") << Reader::CodePage << text1250;
  QTest::newRow("code page: utf-8 text") << Reader::CodePage << utf8;
}

void TestLargeInput::megabyte() {
  QFETCH(Reader, reader);
  QFETCH(QByteArray, bytes);
  TempHome home;
  // The TempHome is created before the clock starts, so folder setup is not timed.
  QElapsedTimer clock;
  clock.start();
  read(reader, bytes, home);
  const qint64 ms = clock.elapsed();
  // Each row's time is logged with its tag, also when the row passes.
  qInfo("%s: %lld ms", QTest::currentDataTag(), ms);
  QVERIFY2(ms < kLimitMs, qPrintable(QStringLiteral("%1 ms for 1 MB").arg(ms)));
}

QTEST_MAIN(TestLargeInput)
#include "tst_largeinput.moc"
