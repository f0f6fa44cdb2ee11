// The message rows: counting in blocks and the size check at and around
// each capacity, the side file, the bytes of a block on the wire, and the
// remembered files of the dialog.

#include "app/CommLog.h"
#include "app/ConfigIni.h"
#include "support/TestSupport.h"
#include "support/VoiceFixtures.h"
#include "talker/DiriruFiles.h"
#include "talker/DiriruMessage.h"

#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Bytes 0, 1, 2 and so on, so each byte shows its own offset; past 255 the char conversion wraps.
QByteArray counting(int n) {
  QByteArray b(n, '\0');
  for (int i = 0; i < n; ++i)
    b[i] = char(i);
  return b;
}

// n bytes of 0x80, the filler expected where a wire block has no file data.
QByteArray fill(int n) {
  return QByteArray(n, char(0x80));
}

} // namespace

class TestDiriru : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void rows();
  void sizeCheck_data();
  void sizeCheck();
  void sideFileText_data();
  void sideFileText();
  void sideFilePath_data();
  void sideFilePath();
  void sideFileWritten();
  void wireBlock_data();
  void wireBlock();
  void rememberedFiles();
};

void TestDiriru::rows() {
  // Commands, capacities and names the module and the CLI rely on.
  QCOMPARE(diriruRows().size(), 4);
  // Each row's digit is its command character. The digits do not follow H1, H2, H3 order: H2 uses
  // '3' and H3 uses '2'.
  const DiriruRow &location = diriruRow(DiriruMessage::Location);
  QCOMPARE(location.digit, '4');
  QCOMPARE(QString(location.durationSuffix), QString(" - 125 sec"));
  QCOMPARE(diriruRow(DiriruMessage::H1).digit, '1');
  QCOMPARE(diriruRow(DiriruMessage::H2).digit, '3');
  QCOMPARE(diriruRow(DiriruMessage::H3).digit, '2');
  // Lookup by name returns the address of the row itself, and a name with no row gives nullptr.
  QCOMPARE(diriruRowByName(u"H2"), &diriruRow(DiriruMessage::H2));
  QCOMPARE(diriruRowByName(u"h4"), nullptr);
  QCOMPARE(diriruWriteLogLine(location), QString("Write msg4 to Diriru module"));
  QCOMPARE(diriruTooBigLogLine(diriruRow(DiriruMessage::H3), "/m/x.wav"),
           QString("Error write msg3: /m/x.wav file is too big"));
}

// Block counts round up to whole 64-byte blocks, so 100 * 64 + 10 bytes need 101. The label is a
// percentage rounded down, so 943 location blocks still read 99 %. Each row is probed at its last
// accepted and first refused count: Location takes up to 943, H1 288 (already labelled 100 %), H2
// 383, and H3 refuses 384.
void TestDiriru::sizeCheck_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<int>("blocks");
  QTest::addColumn<QString>("label");
  QTest::addColumn<bool>("accepted");

  const int L = int(DiriruMessage::Location), H1 = int(DiriruMessage::H1), H2 = int(DiriruMessage::H2),
            H3 = int(DiriruMessage::H3);
  QTest::newRow("location 100 blocks + 10") << L << 100 * 64 + 10LL << 101 << "10 %" << true;
  QTest::newRow("location 943 blocks fits") << L << 943 * 64LL << 943 << "99 %" << true;
  QTest::newRow("location 943 blocks + 1") << L << 943 * 64 + 1LL << 944 << "100 %" << false;
  QTest::newRow("location 944 blocks") << L << 944 * 64LL << 944 << "100 %" << false;
  QTest::newRow("H1 288 blocks fits") << H1 << 288 * 64LL << 288 << "100 %" << true;
  QTest::newRow("H1 288 blocks + 1") << H1 << 288 * 64 + 1LL << 289 << "100 %" << false;
  QTest::newRow("H1 one byte") << H1 << 1LL << 1 << "0 %" << true;
  QTest::newRow("H2 383 blocks fits") << H2 << 383 * 64LL << 383 << "99 %" << true;
  QTest::newRow("H2 383 blocks + 1") << H2 << 383 * 64 + 1LL << 384 << "100 %" << false;
  QTest::newRow("H3 half") << H3 << 192 * 64 - 63LL << 192 << "50 %" << true;
  QTest::newRow("H3 384 blocks") << H3 << 384 * 64LL << 384 << "100 %" << false;
  QTest::newRow("H3 far too big") << H3 << 4000 * 64LL << 4000 << "1041 %" << false;
}

void TestDiriru::sizeCheck() {
  QFETCH(int, row);
  QFETCH(qint64, bytes);
  QFETCH(int, blocks);
  QFETCH(QString, label);
  QFETCH(bool, accepted);
  // The row column indexes diriruRows() by the enum value, which relies on the list being in enum
  // order.
  const DiriruRow &r = diriruRows().at(row);
  QCOMPARE(diriruBlockCount(bytes), blocks);
  QCOMPARE(diriruSizeLabel(r, blocks), label);
  QCOMPARE(diriruAccepts(r, blocks), accepted);
}

// The side file holds each 64-byte block as one line of uppercase hex followed by an empty line,
// all CRLF. With 67 bytes a full line is followed by '404142' for bytes 64 to 66, and an empty
// file gives no text.
void TestDiriru::sideFileText_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("short") << QByteArray::fromHex("00ab7fff") << QByteArray("00AB7FFF\r\n\r\n");
  QTest::newRow("odd length, two blocks")
      << counting(64 + 3) << counting(64).toHex().toUpper() + "\r\n\r\n404142\r\n\r\n";
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestDiriru::sideFileText() {
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, text);
  QCOMPARE(diriruSideFileText(file), text);
}

// The last three characters of the path become 'TXT' whatever they are, so '/m/voice' gives
// '/m/voTXT'. '.TXT' is appended instead for a .txt file and for the two-character name 'ab'.
void TestDiriru::sideFilePath_data() {
  QTest::addColumn<QString>("voice");
  QTest::addColumn<QString>("side");
  QTest::newRow("WAV") << "/m/LOCATION.WAV"
                       << "/m/LOCATION.TXT";
  QTest::newRow("wav") << "/m/h1.wav"
                       << "/m/h1.TXT";
  QTest::newRow("no extension") << "/m/voice"
                                << "/m/voTXT";
  // Replacing would make the side file the voice file itself.
  QTest::newRow("a txt voice file") << "/m/msg.txt"
                                    << "/m/msg.txt.TXT";
  QTest::newRow("name of two characters") << "/m.x/ab"
                                          << "/m.x/ab.TXT";
}

void TestDiriru::sideFilePath() {
  QFETCH(QString, voice);
  QFETCH(QString, side);
  QCOMPARE(diriruSideFilePath(voice), side);
}

void TestDiriru::sideFileWritten() {
  TempHome home;
  const QString voice = home.file("msg.WAV");
  // 100 * 64 + 10 bytes make 101 blocks, so the file holds 202 lines. Splitting on the newline
  // adds one empty piece after the last of them.
  const QByteArray bytes = voiceFile(100 * 64 + 10);
  QString error;
  QVERIFY(writeDiriruSideFile(voice, bytes, &error));
  const QList<QByteArray> lines = readFile(home.file("msg.TXT")).split('\n');
  QCOMPARE(lines.size(), 2 * 101 + 1); // a data line and an empty line per block, then nothing
  QCOMPARE(lines.at(0), bytes.left(64).toHex().toUpper() + "\r");
  QCOMPARE(lines.at(1), QByteArray("\r"));
  // Index 200 is the data line of the 101st block, which holds only the last 10 bytes.
  QCOMPARE(lines.at(200), bytes.right(10).toHex().toUpper() + "\r");
  // When the side file cannot be created, writeDiriruSideFile returns false with an error that
  // begins with the side file's path.
  QVERIFY(!writeDiriruSideFile(home.file("no/such/folder/x.WAV"), bytes, &error));
  QVERIFY2(error.startsWith(home.file("no/such/folder/x.TXT")), qPrintable(error));
}

// A wire block is 64 bytes. File bytes go out in swapped pairs and the rest is 0x80 filler, and a
// block wholly past the end is all filler. With 63 bytes, 31 swapped pairs are followed by 80 3E
// for byte 62, which fills the block exactly.
void TestDiriru::wireBlock_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("index");
  QTest::addColumn<QByteArray>("wire");

  // Bytes from..from+63 of counting(), pair-swapped.
  auto swappedFrom = [](int from) {
    QByteArray b;
    for (int i = from; i < from + 64; i += 2)
      b.append(char(i + 1)).append(char(i));
    return b;
  };
  const QByteArray swapped = swappedFrom(0);
  QTest::newRow("full block: 2, 1, 4, 3, ...") << counting(64) << 0 << swapped;
  QTest::newRow("second block") << counting(128) << 1 << swappedFrom(64);
  QTest::newRow("10 bytes, 54 fill") << counting(10) << 0 << swapped.left(10) + fill(54);
  // The 11th byte goes out with 0x80 as its missing partner, first.
  QTest::newRow("11 bytes") << counting(11) << 0 << swapped.left(10) + "\x80\x0a" + fill(52);
  QTest::newRow("last byte alone in its block") << counting(65) << 1 << QByteArray("\x80\x40") + fill(62);
  QTest::newRow("63 bytes") << counting(63) << 0 << swapped.left(62) + "\x80\x3e";
  QTest::newRow("past the end") << counting(64) << 1 << fill(64);
  QTest::newRow("empty file") << QByteArray() << 0 << fill(64);
}

void TestDiriru::wireBlock() {
  QFETCH(QByteArray, file);
  QFETCH(int, index);
  QFETCH(QByteArray, wire);
  // Comparing the spaced hex forms makes a failing block readable byte by byte.
  QCOMPARE(diriruWireBlock(file, index).toHex(' '), wire.toHex(' '));
}

void TestDiriru::rememberedFiles() {
  TempHome home;
  ConfigIni ini(home.file("Config.ini"));
  // AUDIO1 belongs to Location and AUDIO3 to H2. FIRM belongs to another dialog and must survive
  // close.
  writeFile(ini.path(), "[PATH]\r\nFIRM=/f/a.hex\r\nAUDIO1=/m/loc.wav\r\nAUDIO3=/m/h2.wav\r\n");
  CommLog log(home.file("log.txt"));
  QVERIFY(log.StartLog(CommLog::StartVariant::Menu, "t"));

  DiriruFiles files(&log);
  // load writes an Open line for each message, msg1 to msg4, with empty text where no file is
  // remembered.
  files.load(ini);
  QCOMPARE(files.file(DiriruMessage::Location), QString("/m/loc.wav"));
  QCOMPARE(files.file(DiriruMessage::H2), QString("/m/h2.wav"));
  // The start folder is the folder of the remembered file, or the messages folder in the test's
  // home when there is none.
  QCOMPARE(files.startFolder(DiriruMessage::Location), QString("/m"));
  QCOMPARE(files.startFolder(DiriruMessage::H1), home.path() + "/messages/");

  files.choose(DiriruMessage::H3, "/n/end.wav");
  files.choose(DiriruMessage::Location, QString()); // the open dialog cancelled
  // close stores every message's file, the cancelled one as empty. Only H3's choice produces a
  // Change line, followed by the close marker.
  QVERIFY(files.close(ini));
  log.StopLog(CommLog::StopVariant::Menu);

  QCOMPARE(ini.pathValue("AUDIO1"), QString());
  QCOMPARE(ini.pathValue("AUDIO3"), QString("/m/h2.wav"));
  // H3's choice is stored under AUDIO4, alongside the untouched AUDIO3 and FIRM.
  QCOMPARE(ini.pathValue("AUDIO4"), QString("/n/end.wav"));
  QCOMPARE(ini.pathValue("FIRM"), QString("/f/a.hex"));
  const QByteArray text = readFile(log.path());
  QVERIFY2(text.contains("Open msg1: /m/loc.wav\r\nOpen msg2: \r\nOpen msg3: /m/h2.wav\r\nOpen msg4: \r\n"
                         "Change msg4: /n/end.wav\r\n>>>> Diriru close <<<<\r\n"),
           text);
}

QTEST_GUILESS_MAIN(TestDiriru)
#include "tst_diriru.moc"
