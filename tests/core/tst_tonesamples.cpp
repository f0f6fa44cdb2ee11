// The tone samples: every button of the table names a shipped file, each
// file is a short mono sound, and the build puts them beside the programs.

#include "support/TestSupport.h"
#include "talker/WavFile.h"
#include "texts/ToneSamples.h"

#include <QCoreApplication>
#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::test;

class TestToneSamples : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void table();
  void shippedFiles();
};

void TestToneSamples::table() {
  const QList<ToneSample> &tones = toneSamples();
  QCOMPARE(tones.size(), 13);
  QSet<QString> files;
  for (const ToneSample &t : tones)
    files.insert(QString::fromLatin1(t.file));
  QCOMPARE(files.size(), 13);
  auto fileOf = [&](const char *button) {
    for (const ToneSample &t : tones)
      if (qstrcmp(t.button, button) == 0)
        return QString::fromLatin1(t.file);
    return QString();
  };
  QCOMPARE(fileOf("Button5"), QString("Lock.WAV"));    // "Signalling close relay"
  QCOMPARE(fileOf("Button14"), QString("Allert.WAV")); // "End of conversation"
  QCOMPARE(fileOf("Button13"), QString());             // Cancel plays nothing
  QCOMPARE(toneSampleLogLine("/p/Tick.WAV"), QString("play: /p/Tick.WAV"));
}

void TestToneSamples::shippedFiles() {
  TempHome home; // a program folder without tones: the build tree's copies are found
  const QString exeFolder = QCoreApplication::applicationDirPath() + '/';
  for (const ToneSample &t : toneSamples()) {
    const QString name = QString::fromLatin1(t.file);
    const QByteArray shipped = readFile(QStringLiteral(TOLMASET_SOURCE_DIR "/packaging/sounds/") + name);
    WavInfo info;
    WavError error;
    QVERIFY2(parseWav(shipped, &info, &error), qPrintable(name + ": " + wavErrorText(error)));
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.sampleRate, 8000);
    QCOMPARE(info.bitsPerSample, 16);
    QVERIFY2(info.durationMs() >= 100 && info.durationMs() <= 1000, qPrintable(name));
    QCOMPARE(toneSamplePath(t), exeFolder + name);
    QCOMPARE(readFile(toneSamplePath(t)), shipped);
  }
  // A tone in the program folder comes first.
  writeFile(home.file("Start.WAV"), "x");
  QCOMPARE(toneSamplePath(toneSamples().at(10)), home.path() + "/Start.WAV");
}

QTEST_GUILESS_MAIN(TestToneSamples)
#include "tst_tonesamples.moc"
