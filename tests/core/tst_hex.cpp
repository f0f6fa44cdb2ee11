// HEX text -> loader frames: addressing, padding, the loader's protected
// words, the end zone, and files refused before anything is sent.

#include "firmware/HexImage.h"
#include "texts/LanguageTable.h"

#include <QtTest>

using namespace tolmaset;

namespace {

// Returns n bytes counting up from seed, so data(16) is 10 11 ... 1F and each expected frame shows
// which input bytes it carries.
QByteArray data(int n, int seed = 0x10) {
  QByteArray d;
  for (int i = 0; i < n; ++i)
    d.append(char(seed + i));
  return d;
}

// Frames as "08 00 10 11 ..." lines, the way inspect hex prints them.
QStringList frameTexts(const FirmwareImage &img) {
  QStringList out;
  for (const FirmwareFrame &f : img.frames)
    out << QByteArray(reinterpret_cast<const char *>(f.data()), 10).toHex(' ').toUpper();
  return out;
}

} // namespace

class TestHex : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void frames_data();
  void frames();
  void objcopyOutput();
  void refused_data();
  void refused();
  void frameLimit();
  void fileName_data();
  void fileName();
};

void TestHex::frames_data() {
  QTest::addColumn<QByteArray>("hex");
  QTest::addColumn<QStringList>("expected");

  // Frame addresses are word addresses, half the HEX byte address: byte 0x10 is word 8, and the
  // second frame starts four words later at 0x0C.
  QTest::newRow("16 bytes at 0x0010: two frames, words 8 and 12")
      << hexRecord(0, 0x10, data(16))
      << QStringList{"08 00 10 11 12 13 14 15 16 17", "0C 00 18 19 1A 1B 1C 1D 1E 1F"};
  // Six bytes fill three words, so the frame's fourth word is FF FF.
  QTest::newRow("6 bytes: last word padded")
      << hexRecord(0, 0x20, data(6)) << QStringList{"10 00 10 11 12 13 14 15 FF FF"};
  QTest::newRow("odd count: missing half word is FF")
      << hexRecord(0, 0x20, data(5)) << QStringList{"10 00 10 11 12 13 14 FF FF FF"};
  // Words 0-3 are bytes 0-7, so the first two records lie wholly inside them and only the record
  // at byte 8 (word 4) makes a frame.
  QTest::newRow("loader words 0-3 give no frame")
      << hexRecord(0, 0x0000, data(8)) + hexRecord(0, 0x0004, data(4)) + hexRecord(0, 0x0008, data(2))
      << QStringList{"04 00 10 11 FF FF FF FF FF FF"};
  QTest::newRow("record over the loader words keeps its tail")
      << hexRecord(0, 0x0000, data(16)) << QStringList{"04 00 18 19 1A 1B 1C 1D 1E 1F"};
  // 0x0110 / 2 = 0x88, so the high byte 01 of the byte address shows as bit 7 of the word's low
  // byte, and the word's high byte is 00.
  QTest::newRow("odd high address byte sets bit 7 of the low byte")
      << hexRecord(0, 0x0110, data(2)) << QStringList{"88 00 10 11 FF FF FF FF FF FF"};
  // 0x01FE is word 0xFF, and four words on is 0x103, so the second frame reads "03 01".
  QTest::newRow("address step carries into the high byte")
      << hexRecord(0, 0x01FE, data(16))
      << QStringList{"FF 00 10 11 12 13 14 15 16 17", "03 01 18 19 1A 1B 1C 1D 1E 1F"};
  QTest::newRow("32-byte record: every byte used")
      << hexRecord(0, 0x0040, data(32))
      << QStringList{"20 00 10 11 12 13 14 15 16 17", "24 00 18 19 1A 1B 1C 1D 1E 1F",
                     "28 00 20 21 22 23 24 25 26 27", "2C 00 28 29 2A 2B 2C 2D 2E 2F"};
  QTest::newRow("lower-case digits")
      << hexRecord(0, 0x10, QByteArray::fromHex("abcdef01")).toLower()
      << QStringList{"08 00 AB CD EF 01 FF FF FF FF"};
  // 0x3DA2 is word 0x1ED1, the end zone. Its record becomes the single "55 FF ..." frame, and the
  // record at 0x20 after it adds nothing.
  QTest::newRow("end zone ends the image, later data ignored")
      << hexRecord(0, 0x10, data(2)) + hexRecord(0, 0x3DA2, data(16)) + hexRecord(0, 0x20, data(2))
      << QStringList{"08 00 10 11 FF FF FF FF FF FF", "55 FF FF FF FF FF FF FF FF FF"};
  // 0x3DA0 is word 0x1ED0, one word before the zone.
  QTest::newRow("just below the end zone is data")
      << hexRecord(0, 0x3DA0, data(2)) << QStringList{"D0 1E 10 11 FF FF FF FF FF FF"};
  // 0x3E00 is word 0x1F00, whose high byte is past 1E but whose low byte is 00, so it is an
  // ordinary frame.
  QTest::newRow("high byte past zone but low byte not: data")
      << hexRecord(0, 0x3E00, data(2)) << QStringList{"00 1F 10 11 FF FF FF FF FF FF"};
  // A type 04 record setting the upper address to 0000, a type 05 start address and the type 01
  // end record add no frames, and the blank line and bare LF do not stop parsing.
  QTest::newRow("other record types skipped, blank lines and LF ends fine")
      << hexRecord(4, 0, QByteArray::fromHex("0000")) + "\n  \n" +
             hexRecord(0, 0x10, data(2)).replace("\r", "") + hexRecord(5, 0, data(4)) + hexRecord(1, 0, {})
      << QStringList{"08 00 10 11 FF FF FF FF FF FF"};
  // Only the address in force when the data record arrives counts, and both upper address kinds
  // are reset to 0 first.
  QTest::newRow("address records back to 0 before the data")
      << hexRecord(4, 0, QByteArray::fromHex("0001")) + hexRecord(4, 0, QByteArray::fromHex("0000")) +
             hexRecord(2, 0, QByteArray::fromHex("1000")) + hexRecord(2, 0, QByteArray::fromHex("0000")) +
             hexRecord(0, 0x10, data(2))
      << QStringList{"08 00 10 11 FF FF FF FF FF FF"};
  // The "linear upper address 0001" row below is refused, but an upper address record after the
  // end zone is accepted, because nothing after the zone is placed.
  QTest::newRow("upper-address data after the end zone is ignored")
      << hexRecord(0, 0x10, data(2)) + hexRecord(0, 0x3DA2, data(2)) +
             hexRecord(4, 0, QByteArray::fromHex("0001")) + hexRecord(0, 0x000E, data(2)) +
             hexRecord(1, 0, {})
      << QStringList{"08 00 10 11 FF FF FF FF FF FF", "55 FF FF FF FF FF FF FF FF FF"};
  QTest::newRow("CR-only line ends")
      << QByteArray(hexRecord(0, 0x10, data(2)) + hexRecord(0, 0x20, data(2))).replace("\r\n", "\r")
      << QStringList{"08 00 10 11 FF FF FF FF FF FF", "10 00 10 11 FF FF FF FF FF FF"};
}

void TestHex::frames() {
  QFETCH(QByteArray, hex);
  QFETCH(QStringList, expected);
  FirmwareImage img;
  HexError err;
  // On failure the parser's reason is printed as the test message.
  QVERIFY2(parseHexImage(hex, &img, &err), qPrintable(err.reason));
  QCOMPARE(frameTexts(img), expected);
  // hasEndFrame must be true exactly when the expected list ends with the end-zone frame.
  QCOMPARE(img.hasEndFrame, expected.last().startsWith("55 FF"));
  // flatten joins the frames at 10 bytes each, so its size follows from the frame count.
  QCOMPARE(img.flatten().size(), expected.size() * 10);
}

// objcopy -I binary -O ihex --change-addresses 0x10 of the 45 bytes
// (i * 7 + 3) mod 256: a start address record, a short last record and
// the end-of-file record.
void TestHex::objcopyOutput() {
  // The type 03 start segment address record is accepted and places nothing.
  const QByteArray file = ":10001000030A11181F262D343B424950575E656C68\n"
                          ":10002000737A81888F969DA4ABB2B9C0C7CED5DC58\n"
                          ":0D003000E3EAF1F8FF060D141B222930371A\n"
                          ":0400000300000010E9\n"
                          ":00000001FF\n";
  QByteArray bin;
  for (int i = 0; i < 45; ++i)
    bin.append(char((i * 7 + 3) % 256));
  // 45 bytes leave the last word half full, and 45 + 3 FF bytes = 48 bytes, which is six frames of
  // eight data bytes.
  bin.append(3, char(0xFF));
  QByteArray expected;
  // The data begins at byte 0x10 (word 8), so frame i starts at word 8 + 4i and carries bytes 8i
  // to 8i+7 of bin.
  for (int i = 0; i < 6; ++i) {
    expected.append(char(8 + 4 * i));
    expected.append(char(0));
    expected.append(bin.mid(i * 8, 8));
  }
  FirmwareImage img;
  HexError err;
  QVERIFY2(parseHexImage(file, &img, &err), qPrintable(err.reason));
  QCOMPARE(img.flatten().toHex(' '), expected.toHex(' '));
}

void TestHex::refused_data() {
  QTest::addColumn<QByteArray>("hex");
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("reason");

  const QByteArray good = hexRecord(0, 0x10, data(4));
  QTest::newRow("no colon") << good + "10001000\r\n" << 2 << "must start with ':'";
  // Index 9 of the record is its tenth character, which the reason calls column 10.
  QTest::newRow("bad digit") << good + QByteArray(hexRecord(0, 0x20, data(4))).replace(9, 1, "G") << 2
                             << "'G' at column 10 is not a hexadecimal digit";
  QTest::newRow("count longer than line") << good + ":0800100010111213B5\r\n" << 2
                                          << "byte count 8 does not fit the line";
  // The line holds 3 data bytes after the header but declares 2.
  QTest::newRow("count shorter than line") << ":02001000101112B3\r\n" + good << 1
                                           << "the line holds 3 data bytes, the byte count says 2";
  QTest::newRow("checksum") << good + ":0200200010119F\r\n" << 2 << "checksum is 9F, should be BD";
  QTest::newRow("odd digits") << QByteArray(":0200200010119D0\r\n") << 1 << "odd number";
  QTest::newRow("too short") << QByteArray(":00000001\r\n") << 1 << "too short";
  QTest::newRow("unknown type") << hexRecord(6, 0, {}) << 1 << "unknown record type 06";
  // A data record must start on a word boundary.
  QTest::newRow("odd load address") << hexRecord(0, 0x11, data(2)) << 1 << "load address 0011 is odd";
  // Lines after the end zone are still checked, even though their data would be ignored.
  QTest::newRow("error after the end zone still refuses")
      << hexRecord(0, 0x3DA2, data(2)) + ":0200200010119F\r\n" << 2 << "checksum";
  QTest::newRow("no program data") << hexRecord(0, 0, data(8)) + hexRecord(1, 0, {}) << 0 << "no program data";
  QTest::newRow("empty file") << QByteArray() << 0 << "no program data";
  // A file whose only data lands in the end zone gives just the end frame, which is still refused.
  QTest::newRow("end frame alone") << QByteArray(":023DA20001021C\r\n:00000001FF\r\n") << 0
                                   << "no program data";

  // Data the loader would flash at the wrong words.
  QTest::newRow("linear upper address 0001")
      << QByteArray(":020010000102EB\r\n:020000040001F9\r\n:020010000304E7\r\n:00000001FF\r\n") << 3
      << "the address record of line 2 puts the data at 10010";
  // Segment 0x1000 times 16 is 0x10000.
  QTest::newRow("segment address above 64 KiB (objcopy at 0x10000)")
      << QByteArray(":020000021000EC\n:10000000030A11181F262D343B424950575E656C78\n:00000001FF\n") << 2
      << "line 1 puts the data at 10000";
  // Segment 0x0100 times 16 is 0x1000, and adding the load address 0x10 gives 01010. This is below
  // 64 KiB yet still refused.
  QTest::newRow("segment address shifting within 64 KiB")
      << hexRecord(2, 0, QByteArray::fromHex("0100")) + good << 2 << "puts the data at 01010";
  // 0x3D90 is word 0x1EC8, and 32 bytes span words 0x1EC8 to 0x1ED7, which includes 0x1ED1.
  QTest::newRow("record runs into the end zone")
      << good + hexRecord(0, 0x3D90, data(32)) << 2 << "runs into the end zone at word 1ED1";
  // 0xFF80 plus 160 bytes ends at byte 0x1001F.
  QTest::newRow("record runs past FFFF") << hexRecord(0, 0xFF80, data(160)) << 1 << "runs past address FFFF";

  // Records malformed for their type.
  QTest::newRow("data after the end-of-file record")
      << good + hexRecord(1, 0, {}) + hexRecord(0, 0x20, data(2)) << 3
      << "data record after the end-of-file record of line 2";
  QTest::newRow("end-of-file record carrying data")
      << good + hexRecord(1, 0, data(2)) << 2
      << "end-of-file record (type 01) must have byte count 00, not 02";
  // Each address record type has a fixed byte count: 02 for types 02 and 04, 04 for types 03 and
  // 05.
  QTest::newRow("segment address of 4 bytes")
      << hexRecord(2, 0, data(4)) + good << 1 << "byte count 02, not 04";
  QTest::newRow("start segment address of 2 bytes")
      << good + hexRecord(3, 0, data(2)) << 2 << "byte count 04, not 02";
  QTest::newRow("linear address of 1 byte")
      << hexRecord(4, 0, data(1)) + good << 1 << "byte count 02, not 01";
  QTest::newRow("start linear address of 3 bytes")
      << good + hexRecord(5, 0, data(3)) << 2
      << "start linear address record (type 05) must have byte count 04";
}

void TestHex::refused() {
  QFETCH(QByteArray, hex);
  QFETCH(int, line);
  QFETCH(QString, reason);
  FirmwareImage img;
  // Seeding the image with an end frame lets the count check below prove that a failed parse
  // leaves the image as it was.
  img.frames.append(endFrame());
  HexError err;
  QVERIFY(!parseHexImage(hex, &img, &err));
  QCOMPARE(err.line, line);
  QVERIFY2(err.reason.contains(reason), qPrintable(err.reason));
  QCOMPARE(img.count(), 1); // untouched
  // In English the user message starts with "Error file: ", and it names the line only for errors
  // tied to one.
  const QString msg = hexErrorMessage(LanguageTable::english(), err);
  QVERIFY2(msg.startsWith("Error file: "), qPrintable(msg));
  if (line > 0)
    QVERIFY(msg.contains(QStringLiteral("line %1: ").arg(line)));
}

void TestHex::frameLimit() {
  // 1100 records of 16 bytes are 2200 frames (stepping over the end zones);
  // one word more needs frame 2201.
  QByteArray hex;
  // The first record starts at word 8 (byte 0x10), past the loader words.
  int word = 8;
  for (int i = 0; i < 1100; ++i) {
    hex += hexRecord(0, word * 2, data(16));
    // Step one record (eight words). While the high byte is above 1D and the record's last word
    // would have a low byte above D0, keep stepping. For example, after 0x1EC8 the starts 0x1ED0
    // to 0x1EF8 are skipped and the next record begins at 0x1F00.
    do
      word += 8;
    while ((word >> 8) > 0x1D && ((word + 7) & 0xFF) > 0xD0);
  }
  FirmwareImage img;
  HexError err;
  QVERIFY(parseHexImage(hex, &img, &err));
  // 1100 records of two frames each fill exactly kMaxFirmwareFrames.
  QCOMPARE(img.count(), kMaxFirmwareFrames);

  // word now holds the next free word, so one more record needs frame 2201 and is refused on its
  // line, 1101.
  QVERIFY(!parseHexImage(hex + hexRecord(0, word * 2, data(2)), &img, &err));
  QCOMPARE(err.line, 1101);
  QVERIFY(err.reason.contains("more than 2200 frames"));
  QVERIFY(!parseHexImage(hex + hexRecord(0, 0x3DA2, data(2)), &img, &err)); // the end frame counts too
}

void TestHex::fileName_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("ok");
  // Both upper- and lower-case extensions are accepted, and so is a trailing blank after the
  // extension.
  QTest::newRow("upper") << "/tmp/fw/IMAGE.HEX" << true;
  QTest::newRow("lower") << "/tmp/image.hex" << true;
  QTest::newRow("blank after ext") << "/tmp/image.hex " << true;
  QTest::newRow("other ext") << "/tmp/image.bin" << false;
  QTest::newRow("no ext") << "/tmp/imagehex" << false;
  // This name has the right extension, yet it is refused for its length.
  QTest::newRow("too short") << "/a.hex" << false;
}

void TestHex::fileName() {
  QFETCH(QString, name);
  QFETCH(bool, ok);
  QCOMPARE(isHexFileName(name), ok);
}

QTEST_APPLESS_MAIN(TestHex)
#include "tst_hex.moc"
