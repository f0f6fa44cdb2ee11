// The WAVE reader: what it refuses (with where and why), what it accepts,
// and that no stated length makes it read past the bytes there are.

#include "support/VoiceFixtures.h"
#include "talker/WavFile.h"

#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestWavFile : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void refused_data();
  void refused();
  void accepted_data();
  void accepted();
  void everyCutIsRefused();
};

void TestWavFile::refused_data() {
  // Each row gives the bytes, the offset the error points at and the exact reason text.
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qint64>("offset");
  QTest::addColumn<QString>("reason");

  // fmtBody() with no arguments is a 16-byte body, so a chunk that follows it starts at 12 + 8 +
  // 16 = 36.
  const QByteArray fmt = riffChunk("fmt ", fmtBody());
  const QByteArray data = riffChunk("data", "abcd");
  QTest::newRow("empty") << QByteArray() << 0LL << "the file is empty";
  QTest::newRow("shorter than a RIFF header")
      << QByteArrayLiteral("RIFF\4\0\0\0WAV") << 0LL << "not a RIFF file";
  QTest::newRow("big-endian RIFX") << QByteArray("RIFX") + riffWave(fmt + data).mid(4) << 0LL
                                   << "not a RIFF file";
  QTest::newRow("text file") << QByteArray("hello, this is no sound at all\r\n") << 0LL << "not a RIFF file";
  // The form type sits after "RIFF" and the size, so the error points at byte 8.
  QTest::newRow("AVI") << QByteArrayLiteral("RIFF\4\0\0\0AVI ") + fmt << 8LL
                       << "a RIFF file, but not a WAVE file";
  QTest::newRow("header only") << riffWave({}) << 12LL << "the file ends without a format chunk";
  QTest::newRow("format only") << riffWave(fmt) << 36LL << "the file ends without a data chunk";
  // 30 bytes leave 10 of the stated 16 after the 12-byte RIFF header and the 8-byte chunk header.
  QTest::newRow("format cut short") << riffWave(fmt).left(30) << 12LL
                                    << "chunk \"fmt \" states 16 bytes, the file holds 10 after its header";
  QTest::newRow("format of 14 bytes") << riffWave(riffChunk("fmt ", fmtBody().left(14)) + data) << 12LL
                                      << "the format chunk holds 14 bytes, less than 16";
  // Format fields are reported at their own offsets: 20 + 2 = 22 for channels, 24 for rate, 32 for
  // block size and 34 for bits.
  QTest::newRow("no channels") << riffWave(riffChunk("fmt ", fmtBody(1, 0)) + data) << 22LL
                               << "the format has no channels";
  QTest::newRow("rate 0") << riffWave(riffChunk("fmt ", fmtBody(1, 1, 0)) + data) << 24LL
                          << "the format has a sample rate of 0";
  QTest::newRow("block size 0") << riffWave(riffChunk("fmt ", fmtBody(1, 1, 11025, 8, 0)) + data) << 32LL
                                << "the format has a block size of 0";
  QTest::newRow("0 bits") << riffWave(riffChunk("fmt ", fmtBody(1, 1, 11025, 0)) + data) << 34LL
                          << "the format has 0 bits per sample";
  QTest::newRow("data before format")
      << riffWave(data + fmt) << 12LL << "the data chunk comes before the format chunk";
  QTest::newRow("data longer than the file")
      << riffWave(fmt + riffChunk("data", "abcd", 1000)) << 36LL
      << "chunk \"data\" states 1000 bytes, the file holds 4 after its header";
  // 0xFFFFFFFF is refused like any other size that is too large, not taken to mean "up to the
  // end".
  QTest::newRow("streaming placeholder size")
      << riffWave(fmt + riffChunk("data", "abcd", 0xFFFFFFFF)) << 36LL
      << "chunk \"data\" states 4294967295 bytes, the file holds 4 after its header";
  QTest::newRow("empty data") << riffWave(fmt + riffChunk("data", {})) << 36LL
                              << "the data chunk holds no whole sample (0 bytes)";
  QTest::newRow("data of half a sample")
      << riffWave(riffChunk("fmt ", fmtBody(1, 2, 11025, 8, 2)) + riffChunk("data", "a")) << 36LL
      << "the data chunk holds no whole sample (1 bytes)";
  // 14 is the 2 bytes of "xy" plus the whole 12-byte data chunk after it.
  QTest::newRow("huge chunk before the data")
      << riffWave(fmt + riffChunk("LIST", "xy", 0xFFFFFFF0) + data) << 36LL
      << "chunk \"LIST\" states 4294967280 bytes, the file holds 14 after its header";
  // A chunk name that cannot be printed is shown as hex.
  QTest::newRow("unprintable chunk name cut short")
      << riffWave(fmt) + QByteArray("\x01\x02\x03\x04\x10\0\0\0", 8) << 36LL
      << "chunk 0x01020304 states 16 bytes, the file holds 0 after its header";
}

void TestWavFile::refused() {
  QFETCH(QByteArray, bytes);
  QFETCH(qint64, offset);
  QFETCH(QString, reason);
  WavInfo info;
  // 42 is set in advance so the test can see whether a failed parse wrote into info.
  info.channels = 42;
  WavError error;
  QVERIFY(!parseWav(bytes, &info, &error));
  QCOMPARE(error.reason, reason);
  QCOMPARE(error.offset, offset);
  QCOMPARE(info.channels, 42); // left as it was
}

void TestWavFile::accepted_data() {
  // In the odd-chunk row, the 3-byte LIST plus its pad byte is 12 bytes, and the 18-byte format
  // chunk is 26 more. The data therefore starts at 12 + 12 + 26 + 8 = 58.
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qint64>("dataOffset");
  QTest::addColumn<qint64>("dataSize");
  QTest::addColumn<bool>("moduleFormat");
  QTest::addColumn<QString>("description");

  // 22050 bytes at 11025 Hz with 8-bit mono samples is 2.0 s.
  QTest::newRow("module format") << voiceFile(44 + 11025 * 2) << 44LL << 22050LL << true
                                 << "PCM 8-bit mono 11025 Hz, 2.0 s";
  // A LIST chunk of odd length with its pad byte, a format with an extension.
  QTest::newRow("odd chunk before the data")
      << riffWave(riffChunk("LIST", "abc") + riffChunk("fmt ", fmtBody() + le16(0)) +
                  riffChunk("data", "xyz"))
      << 58LL << 3LL << true << "PCM 8-bit mono 11025 Hz, 0.0 s";
  // The RIFF size of 0 and the trailing text are ignored. 16000 bytes of 16-bit mono at 8000 Hz is
  // 1.0 s.
  QTest::newRow("wrong RIFF size, bytes after the data")
      << QByteArrayLiteral("RIFF\0\0\0\0WAVE") + riffChunk("fmt ", fmtBody(1, 1, 8000, 16, 2)) +
             riffChunk("data", QByteArray(16000, '\0')) + "trailing"
      << 44LL << 16000LL << false << "PCM 16-bit mono 8000 Hz, 1.0 s";
  // Format 3 with 2 channels and 32 bits gives an 8-byte block, which is one whole sample in 8
  // data bytes.
  QTest::newRow("stereo float") << riffWave(riffChunk("fmt ", fmtBody(3, 2, 44100, 32, 8)) +
                                            riffChunk("data", QByteArray(8, '\0')))
                                << 44LL << 8LL << false << "IEEE float 32-bit stereo 44100 Hz, 0.0 s";
}

void TestWavFile::accepted() {
  QFETCH(QByteArray, bytes);
  QFETCH(qint64, dataOffset);
  QFETCH(qint64, dataSize);
  QFETCH(bool, moduleFormat);
  QFETCH(QString, description);
  WavInfo info;
  WavError error;
  QVERIFY2(parseWav(bytes, &info, &error), qPrintable(wavErrorText(error)));
  QCOMPARE(info.dataOffset, dataOffset);
  QCOMPARE(info.dataSize, dataSize);
  QCOMPARE(info.isModuleFormat(), moduleFormat);
  QCOMPARE(info.describe(), description);
}

// A file cut anywhere before the end of its data is refused; the parser
// sees only the bytes before the cut (a copy, so reading past them would
// show up under the sanitizers).
void TestWavFile::everyCutIsRefused() {
  const QByteArray whole = riffWave(riffChunk("LIST", "abc") + riffChunk("fmt ", fmtBody()) +
                                    riffChunk("data", QByteArray(40, 'x')));
  // With valid bytes, null info and error pointers are accepted.
  QVERIFY(parseWav(whole, nullptr, nullptr));
  for (int n = 0; n < whole.size(); ++n) {
    // The QByteArray constructor copies only the first n bytes. Any read past the cut therefore
    // leaves the buffer.
    const QByteArray cut(whole.constData(), n);
    WavError error;
    QVERIFY2(!parseWav(cut, nullptr, &error), qPrintable(QString::number(n)));
    // The reported offset never lies beyond the bytes the parser was given.
    QVERIFY(error.offset <= n);
  }
}

QTEST_GUILESS_MAIN(TestWavFile)
#include "tst_wavfile.moc"
