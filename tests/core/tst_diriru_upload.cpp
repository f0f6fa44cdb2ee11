// The Diriru upload engine against the simulated Diriru module, in virtual
// time: what the module holds after an upload, the answer to each request
// the moment it arrives, the nudge and the time-out, a restart, two
// requests read at once, refused files and a dropped link.

#include "app/CommLog.h"
#include "sim/SimPort.h"
#include "support/EngineDriver.h"
#include "support/TestSupport.h"
#include "support/VoiceFixtures.h"
#include "talker/DiriruUpload.h"
#include "texts/LanguageTable.h"

#include <QtTest>

using namespace tolmaset;
using namespace tolmaset::test;
using Ending = DiriruUpload::Ending;

namespace {

constexpr qint64 Tick = DiriruUpload::TickUs;

// What the module holds after an upload the way the blocks go out:
// blocks of the file (a list of block indexes, -1 for a block of 0x80).
QByteArray blocksOf(const QByteArray &file, const QList<int> &indexes) {
  QByteArray out;
  for (int i : indexes)
    out += i < 0 ? QByteArray(64, char(0x80)) : diriruWireBlock(file, i);
  return out;
}

QList<int> range(int from, int to) {
  QList<int> r;
  for (int i = from; i < to; ++i)
    r << i;
  return r;
}

struct Rig {
  TempHome home;
  VirtualClock clock;
  std::shared_ptr<sim::SimCommunicator> device = std::make_shared<sim::SimCommunicator>(Module::Diriru);
  std::unique_ptr<BytePort> port = sim::createSimPort(device, &clock);
  CommLog log{home.file("log.txt")};
  DiriruUpload up{*port, clock, LanguageTable::english(), &log};
  EngineDriver driver{up, clock};
  QByteArray file;
  QString path = home.file("voice.WAV");

  qint64 lastRequestUs = -1; // the "A", an "O" answered, or the digit sent
  qint64 nudgeUs = -1;
  qint64 endUs = -1;
  int finished = 0;

  explicit Rig(const QString &faults = {}, bool wire = true) {
    device->setWireTiming(wire);
    sim::SimDiriruFaults f;
    for (const QString &text : faults.split(u',', Qt::SkipEmptyParts))
      sim::parseDiriruFault(text, f);
    device->diriru().setFaults(f);
    log.StartLog(CommLog::StartVariant::Menu, "test");
    DiriruUpload::State state = DiriruUpload::State::Idle;
    int blocks = 0;
    int nudges = 0;
    up.onProgress = [this, state, blocks, nudges]() mutable {
      if ((up.state() == DiriruUpload::State::WaitingForA && state != up.state()) ||
          up.blocksSent() != blocks)
        lastRequestUs = clock.nowUs();
      if (up.nudges() != nudges)
        nudgeUs = clock.nowUs();
      state = up.state();
      blocks = up.blocksSent();
      nudges = up.nudges();
    };
    up.onFinished = [this](Ending) {
      endUs = clock.nowUs();
      ++finished;
    };
  }

  bool upload(const DiriruRow &row, int size) {
    file = voiceFile(size);
    writeFile(path, file);
    if (!up.start(row, path))
      return false;
    return driver.runUntil([this] { return finished > 0; }, 600'000'000);
  }

  QByteArray held(const DiriruRow &row) const { return device->diriru().message(row.digit); }
  QStringList logLines() {
    log.StopLog(CommLog::StopVariant::Menu);
    return QString::fromLatin1(readFile(log.path())).split("\r\n");
  }
};

const DiriruRow &row(DiriruMessage m) {
  return diriruRow(m);
}

} // namespace

class TestDiriruUpload : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void wholeMessage_data();
  void wholeMessage();
  void answersAtOnce();
  void silence_data();
  void silence();
  void restartFromFirstBlock();
  void twoRequestsInOneRead();
  void lateIdentityReply();
  void refused_data();
  void refused();
  void linkDropsOrDialogCloses();
};

void TestDiriruUpload::wholeMessage_data() {
  QTest::addColumn<int>("message");
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("label");
  QTest::newRow("location 100 blocks + 10")
      << int(DiriruMessage::Location) << 100 * 64 + 10 << "10 % - 125 sec";
  QTest::newRow("location 943 blocks, full") << int(DiriruMessage::Location) << 943 * 64 << "99 % - 125 sec";
  QTest::newRow("H1 exactly its capacity") << int(DiriruMessage::H1) << 288 * 64 << "100 % - 40 sec";
  QTest::newRow("H2 odd length") << int(DiriruMessage::H2) << 1001 << "4 % - 50 sec";
  QTest::newRow("H3 shorter than a block") << int(DiriruMessage::H3) << 50 << "0 % - 50 sec";
}

void TestDiriruUpload::wholeMessage() {
  QFETCH(int, message);
  QFETCH(int, size);
  QFETCH(QString, label);
  const DiriruRow &r = row(DiriruMessage(message));
  Rig rig;
  QVERIFY(rig.upload(r, size));
  QCOMPARE(rig.up.ending(), Ending::Done);
  QVERIFY(rig.up.message().isEmpty());
  // Every block of the file, then blocks of 0x80 until the memory is full.
  QCOMPARE(rig.held(r), blocksOf(rig.file, range(0, r.capacity)));
  QCOMPARE(rig.up.blocksSent(), r.capacity);
  QCOMPARE(rig.up.nudges(), 0);
  QCOMPARE(rig.up.sizeLabel(), label);
  QCOMPARE(rig.up.progressPosition(), r.capacity);
  QVERIFY(!rig.up.progressVisible());
  QCOMPARE(readFile(diriruSideFilePath(rig.path)), diriruSideFileText(rig.file));
  const QStringList lines = rig.logLines();
  const qsizetype first = lines.indexOf(diriruWriteLogLine(r));
  QVERIFY(first > 0);
  QCOMPARE(lines.mid(first, 5), QStringList({diriruWriteLogLine(r), label.section(" - ", 0, 0),
                                             "Write address of message to Diriru module (A)",
                                             QString("Counter: %1").arg(r.capacity),
                                             "Receive end of memory in Diriru module (K)"}));
}

// Without wire time every answer is instant: the first block takes its
// 64 pauses of 1 ms, every later block goes out in the same instant as
// its request arrives, and the end follows "K" by 500 ms.
void TestDiriruUpload::answersAtOnce() {
  Rig rig({}, false);
  QVERIFY(rig.upload(row(DiriruMessage::H2), 5000));
  QCOMPARE(rig.up.ending(), Ending::Done);
  QCOMPARE(rig.endUs - rig.up.streamStartedUs(), 64 * 1000 + 500'000LL);
}

void TestDiriruUpload::silence_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("ending");
  QTest::addColumn<QList<int>>("held"); // blocks the module holds; -1 is a block of 0x80
  const QList<int> all = range(0, 288);
  QTest::newRow("never asks") << "silent" << int(Ending::TimedOut) << QList<int>{-1};
  QTest::newRow("quiet after five requests")
      << "silent:5" << int(Ending::TimedOut) << range(0, 5) + QList<int>{-1};
  QTest::newRow("a request 5 s late") << "late:3:5000" << int(Ending::Done) << all;
  QTest::newRow("the A 7.5 s late") << "late:1:7500" << int(Ending::Done) << all;
}

void TestDiriruUpload::silence() {
  QFETCH(QString, fault);
  QFETCH(int, ending);
  QFETCH(QList<int>, held);
  const DiriruRow &r = row(DiriruMessage::H1);
  Rig rig(fault);
  QVERIFY(rig.upload(r, 10 * 64));
  QCOMPARE(int(rig.up.ending()), ending);
  QCOMPARE(rig.held(r), blocksOf(rig.file, held));
  const int nudgeLines = int(rig.logLines().count("OVERFLOW Timer"));
  if (ending == int(Ending::Done)) {
    QCOMPARE(rig.up.nudges(), 0);
    QCOMPARE(nudgeLines, 0);
    return;
  }
  // One block of 0x80 at tick 495 after the last request, the end past tick 500.
  QCOMPARE(rig.up.nudges(), 1);
  QCOMPARE(nudgeLines, 64);
  QCOMPARE(rig.nudgeUs - rig.lastRequestUs, 495 * Tick);
  QCOMPARE(rig.endUs - rig.lastRequestUs, 501 * Tick);
  QCOMPARE(rig.up.message(), QString("Error in communication"));
  QVERIFY(!rig.up.progressVisible());
}

void TestDiriruUpload::restartFromFirstBlock() {
  const DiriruRow &r = row(DiriruMessage::Location);
  Rig rig("restart:4");
  QVERIFY(rig.upload(r, 20 * 64 + 7));
  QCOMPARE(rig.up.ending(), Ending::Done);
  // The module started its memory again at the second "A", and got it all.
  QCOMPARE(rig.held(r), blocksOf(rig.file, range(0, r.capacity)));
  QCOMPARE(rig.up.sizeLabel(), QString("2 % - 125 sec"));
  QCOMPARE(rig.logLines().count("Write address of message to Diriru module (A)"), 2);
}

// "O","O" read at once is no request: the module waits, the nudge's block
// of 0x80 becomes the block it asked for, and the upload goes on from
// there, one block later than the file would have it.
void TestDiriruUpload::twoRequestsInOneRead() {
  const DiriruRow &r = row(DiriruMessage::H1);
  Rig rig("double:3");
  QVERIFY(rig.upload(r, 10 * 64));
  QCOMPARE(rig.up.ending(), Ending::Done);
  QCOMPARE(rig.up.nudges(), 1);
  QCOMPARE(rig.held(r), blocksOf(rig.file, QList<int>{0, 1, -1} + range(2, r.capacity - 1)));
}

// The link's last identity query is still being answered when the upload
// begins: the rest of that reply must not hide the module's "A".
void TestDiriruUpload::lateIdentityReply() {
  Rig rig;
  const DiriruRow &r = row(DiriruMessage::H1);
  rig.file = voiceFile(64 * 3);
  writeFile(rig.path, rig.file);
  rig.port->open();
  QVERIFY(rig.port->WriteByte(quint8('V')));
  rig.clock.advanceUs(3000); // the reply has begun to come in
  QVERIFY(rig.up.start(r, rig.path));
  rig.driver.runFor(5000);    // "M" and the digit are out
  rig.clock.advanceUs(60000); // a busy moment: the reply's rest and "A" are read together
  QVERIFY(rig.driver.runUntil([&rig] { return rig.finished > 0; }, 600'000'000));
  QCOMPARE(rig.up.ending(), Ending::Done);
  QCOMPARE(rig.up.nudges(), 0);
  QCOMPARE(rig.held(r), blocksOf(rig.file, range(0, r.capacity)));
}

void TestDiriruUpload::refused_data() {
  QTest::addColumn<int>("message");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("ending");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("logLine");
  QTest::addColumn<bool>("sideFile");
  QTest::newRow("too big") << int(DiriruMessage::H2) << voiceFile(383 * 64 + 1) << int(Ending::Refused)
                           << "File is too big size\r- not performed!"
                           << "Error write msg2: %1 file is too big" << true;
  QTest::newRow("no WAVE file") << int(DiriruMessage::Location) << QByteArray("just text")
                                << int(Ending::FileError)
                                << "%1: not a usable WAV file: offset 0: not a RIFF file"
                                << "Error write msg4: %1: not a usable WAV file: offset 0: not a RIFF file"
                                << false;
}

void TestDiriruUpload::refused() {
  QFETCH(int, message);
  QFETCH(QByteArray, file);
  QFETCH(int, ending);
  QFETCH(QString, text);
  QFETCH(QString, logLine);
  QFETCH(bool, sideFile);
  Rig rig;
  writeFile(rig.path, file);
  QVERIFY(!rig.up.start(row(DiriruMessage(message)), rig.path));
  QCOMPARE(int(rig.up.ending()), ending);
  QCOMPARE(rig.up.message(), text.contains("%1") ? text.arg(rig.path) : text);
  QVERIFY(!rig.up.running());
  QCOMPARE(rig.up.nextDeadlineUs(), -1LL);
  QVERIFY(!rig.port->isOpen()); // nothing went to the device
  QCOMPARE(QFile::exists(diriruSideFilePath(rig.path)), sideFile);
  QVERIFY(rig.logLines().contains(logLine.arg(rig.path)));
}

void TestDiriruUpload::linkDropsOrDialogCloses() {
  const DiriruRow &r = row(DiriruMessage::H3);
  {
    Rig rig;
    rig.up.onProgress = [&] {
      if (rig.up.blocksSent() == 3 && rig.port->isOpen())
        rig.port->close(); // unplugged
    };
    QVERIFY(rig.upload(r, 640));
    QCOMPARE(rig.up.ending(), Ending::LinkLost);
    QCOMPARE(rig.up.message(), QString("Error in communication"));
  }
  {
    Rig rig;
    bool cancelled = false;
    rig.up.onProgress = [&] {
      if (rig.up.blocksSent() == 3 && !cancelled) {
        cancelled = true;
        rig.up.cancel();
      }
    };
    writeFile(rig.path, voiceFile(640));
    QVERIFY(rig.up.start(r, rig.path));
    rig.driver.runFor(20'000'000);
    QVERIFY(cancelled);
    QCOMPARE(rig.up.ending(), Ending::Cancelled);
    QCOMPARE(rig.finished, 0);
    QCOMPARE(rig.held(r).size(), 3 * 64); // nothing after the cancel
  }
}

QTEST_GUILESS_MAIN(TestDiriruUpload)
#include "tst_diriru_upload.moc"
