// Identity replies, the link manager's open attempts and drains, the step
// queue's order of actions and pauses, and the backups folder.

#include "app/Backups.h"
#include "link/Identity.h"
#include "link/LinkManager.h"
#include "params/SettingsFile.h"
#include "support/FakePort.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Members are built in the order declared, so the clock, port and queue exist before the link
// manager takes references to them. Each test builds its own rig, so counts on the fake port start
// at zero.
struct LinkRig {
  VirtualClock clock;
  FakePort port;
  StepQueue queue{clock};
  LinkManager link{port, clock, queue};
  // Runs the queue to its end, jumping over the pauses; returns the time taken.
  qint64 settle() {
    const qint64 start = clock.nowUs();
    // run() returns true only once the queue is empty; until then the clock jumps straight to the
    // next deadline, so a 5 ms pause costs no real time and the returned span is pure virtual
    // time.
    while (!queue.run())
      clock.advanceToUs(queue.deadlineUs());
    return clock.nowUs() - start;
  }
};

// Each int is cut to one char, so 255 becomes the byte 0xFF and 0 is kept as a real zero byte
// inside the array.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values)
    b.append(char(v));
  return b;
}

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name without it; QTest runs
// that slot once per row.
class TestLink : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void parseIdentity_data();
  void parseIdentity();
  void parseIdentityKeepsCounterAndNames();
  void versionText_data();
  void versionText();

  void openLinkConfiguresTheLine();
  void openLinkWithoutDevice();
  void openLinkReleasesAHeldDevice();
  void openLinkWaitsForABackgroundOpen();
  void readPendingAndSendText();

  void stepQueueRunsSubProceduresInPlace();

  void backupsNameAndKeepTheNewest();
};

// Each reply is 13 bytes of tag/value pairs. In every row the expected resets equal J*256+I
// (1*256+5 = 261), the hours equal D*24+H (2*24+3 = 51), and the serial is the two bytes after C
// as one number, zero-padded to five digits (0x01,0x02 gives 258, "00258").
void TestLink::parseIdentity_data() {
  QTest::addColumn<QByteArray>("reply");
  QTest::addColumn<Module>("module");
  QTest::addColumn<QString>("version");
  QTest::addColumn<QString>("serial");
  QTest::addColumn<QString>("resets");
  QTest::addColumn<QString>("hours");
  QTest::addColumn<bool>("newFirmware");

  // The only row expecting newFirmware is the Alarm reply with version 38; the same module at 37
  // expects false.
  QTest::newRow("service layout") << bytes({'V', 38, 'I', 5, 'J', 1, 'H', 3, 'D', 2, 'C', 0x01, 0x02})
                                  << Module::Alarm << "3.8"
                                  << "00258"
                                  << "261"
                                  << "51" << true;
  QTest::newRow("old firmware") << bytes({'V', 37, 'I', 0, 'J', 0, 'H', 0, 'D', 0, 'C', 0, 7})
                                << Module::Alarm << "3.7"
                                << "00007"
                                << "0"
                                << "0" << false;
  QTest::newRow("three digits") << bytes({'Z', 125, 'H', 1, 'D', 1, 'I', 2, 'J', 0, 'C', 0xFF, 0xFF})
                                << Module::Switch << "1.25"
                                << "65535"
                                << "2"
                                << "25" << false;
  // Tags may come in any order; 'B' 9 selects the option module and its single-digit version shows
  // as "9.".
  QTest::newRow("option, any order") << bytes({'H', 4, 'D', 0, 'B', 9, 'I', 1, 'J', 1, 'C', 0, 1})
                                     << Module::Option << "9."
                                     << "00001"
                                     << "257"
                                     << "4" << false;
  // A tag at the last position has no value inside the 13 bytes.
  QTest::newRow("C at the last position")
      << bytes({'L', 12, 'I', 1, 'J', 0, 'H', 1, 'D', 0, 'X', 0, 'C'}) << Module::Diriru << "1.2"
      << ""
      << "1"
      << "1" << false;
  // No tag is known, so every text must end up empty rather than keep the "stale" value set by the
  // test.
  QTest::newRow("unknown tags") << bytes({'Q', 1, 'Q', 1, 'Q', 1, 'Q', 1, 'Q', 1, 'Q', 1, 'Q'})
                                << Module::None << ""
                                << ""
                                << ""
                                << "" << false;
}

void TestLink::parseIdentity() {
  QFETCH(QByteArray, reply);
  QFETCH(Module, module);
  QFETCH(QString, version);
  QFETCH(QString, serial);
  QFETCH(QString, resets);
  QFETCH(QString, hours);
  QFETCH(bool, newFirmware);
  IdentityValues v;
  // Filling the texts with "stale" first proves the parse overwrites each of them, even when the
  // reply carries no value for it.
  v.ResetsText = v.SerialNumberText = v.VersionText = v.ServiceIntervalText = QStringLiteral("stale");
  // On a fresh IdentityValues the returned module equals the new module type, since it changes
  // from the initial one.
  const Module changed = ParseIdentity(reply, v);
  QCOMPARE(v.ModuleType, module);
  QCOMPARE(changed, module);
  QCOMPARE(v.VersionText, version);
  QCOMPARE(v.SerialNumberText, serial);
  QCOMPARE(v.ResetsText, resets);
  QCOMPARE(v.ServiceIntervalText, hours);
  QCOMPARE(v.NewFirmware, newFirmware);
  // IdentityFresh is expected after every row, including the one where no tag is recognised.
  QVERIFY(v.IdentityFresh);
}

void TestLink::parseIdentityKeepsCounterAndNames() {
  IdentityValues v;
  // Counter layout: S, T, U build 24 bits.
  QCOMPARE(ParseIdentity(bytes({'V', 38, 'S', 0x39, 'T', 0x30, 'U', 0, 'H', 3, 'C', 1, 2}), v),
           Module::Alarm);
  QCOMPARE(v.CounterText, QStringLiteral("12345"));
  // The next reply of the same module names no change and keeps the counter.
  QCOMPARE(ParseIdentity(bytes({'V', 38, 'I', 5, 'J', 1, 'H', 3, 'D', 2, 'C', 1, 2}), v), Module::None);
  QCOMPARE(v.CounterText, QStringLiteral("12345"));
  // The log lines keep the counter from the first reply although the second one carries no S, T or
  // U.
  QCOMPARE(moduleConnectLine(Module::Switch), QStringLiteral(">>> SwitchBoard connect <<<"));
  QCOMPARE(communicatorMenuKey(Module::Option), 51);
  QCOMPARE(
      identityLogLines(v).join(QLatin1Char('|')),
      QStringLiteral("Connect to: Alarm|Serial number: 00258|Version: 3.8|No. of resets: 261|Counter: 12345|"
                     "Service interval: 51"));
}

// Two- and three-digit values get a dot after the first digit (38 as "3.8", 125 as "1.25"); a
// single digit gets a trailing dot (5 as "5.").
void TestLink::versionText_data() {
  QTest::addColumn<int>("v");
  QTest::addColumn<QString>("text");
  QTest::newRow("38") << 38 << "3.8";
  QTest::newRow("125") << 125 << "1.25";
  QTest::newRow("5") << 5 << "5.";
  QTest::newRow("0") << 0 << "0.";
}

void TestLink::versionText() {
  QFETCH(int, v);
  QFETCH(QString, text);
  QCOMPARE(tolmaset::versionText(v), text);
}

// On a fresh link nothing is closed first, so the call list holds only the four set-up calls, in
// this order.
void TestLink::openLinkConfiguresTheLine() {
  LinkRig r;
  r.link.OpenLink();
  const qint64 took = r.settle();
  QVERIFY(r.link.LinkConnected());
  QCOMPARE(r.link.LinkStatusText(), QStringLiteral("OK-Alarm"));
  QCOMPARE(r.port.calls, (QStringList{"SetBitModeReset(0,0)", "Dtr(0)", "Rts(1)", "SetBaud(9600)"}));
  QCOMPARE(took, 10000); // 5 ms before and after the set-up
}

// With no device both open attempts fail, the status shows the dash text and no port is kept;
// clearing missing shows that a later OpenLink needs no other reset.
void TestLink::openLinkWithoutDevice() {
  LinkRig r;
  r.port.missing = true;
  r.link.OpenLink();
  r.settle();
  QVERIFY(!r.link.LinkConnected());
  QCOMPARE(r.link.LinkStatusText(), QStringLiteral("------------"));
  QCOMPARE(r.port.opens, 2);
  QVERIFY(!r.link.LinkPort());
  // Coming back: the next open finds it.
  r.port.missing = false;
  r.link.OpenLink();
  r.settle();
  QVERIFY(r.link.LinkConnected());
}

// The second OpenLink closes the held port once and then repeats the same four set-up calls,
// cleared before so they are counted alone.
void TestLink::openLinkReleasesAHeldDevice() {
  LinkRig r;
  r.link.OpenLink();
  r.settle();
  r.port.calls.clear();
  r.link.OpenLink();
  const qint64 took = r.settle();
  QCOMPARE(r.port.closes, 1);
  QVERIFY(r.link.LinkConnected());
  QVERIFY(r.link.LinkPort());
  QCOMPARE(r.port.calls.size(), 4);
  QCOMPARE(took, 10000 + 2 * 1000); // 10 ms after the close, then 1 ms pauses
}

// A port that scans the bus in the background: the queue waits for it, step
// by step, instead of the open holding up the engine's thread.
void TestLink::openLinkWaitsForABackgroundOpen() {
  // Both outcomes of the scan run in a fresh rig each: found opens once, not found starts a second
  // scan and never configures the line.
  for (bool found : {true, false}) {
    LinkRig r;
    r.port.slowOpen = true;
    r.port.missing = !found;
    r.link.OpenLink();
    // The first run only begins the scan; the queue stays unfinished and the port has not been
    // opened.
    QVERIFY(!r.queue.run());
    QCOMPARE(r.port.begins, 1);
    QCOMPARE(r.port.opens, 0);
    for (int i = 0; i < 100; ++i) { // a second of steps while the scan runs
      r.clock.advanceToUs(r.queue.deadlineUs());
      QVERIFY(!r.queue.run());
    }
    // While the scan runs the queue keeps polling with deadlines at most 5 ms ahead rather than
    // one long wait.
    QVERIFY(r.queue.deadlineUs() - r.clock.nowUs() <= 5000); // looked at again soon
    QCOMPARE(r.port.opens, 0);
    QVERIFY(!r.link.LinkConnected());
    r.port.finished = true;
    r.settle();
    QCOMPARE(r.link.LinkConnected(), found);
    // When not found, the second attempt begins a new scan, so begins and opens both reach 2 and
    // no set-up call is made.
    QCOMPARE(r.port.opens, found ? 1 : 2); // a failed first attempt is followed by the second
    QCOMPARE(r.port.begins, found ? 1 : 2);
    QCOMPARE(r.port.calls.size(), found ? 4 : 0);
  }
}

// Empty reads and sends must leave the queue idle and the port untouched; only a read that fails
// on reported bytes queues a re-open.
void TestLink::readPendingAndSendText() {
  LinkRig r;
  r.link.OpenLink();
  r.settle();
  QCOMPARE(r.link.ReadPending(), QByteArray());
  QVERIFY(r.queue.idle()); // an empty queue re-opens nothing
  r.port.rx = bytes({0, 255, 'D', 13, 10});
  QCOMPARE(r.link.ReadPending(), bytes({0, 255, 'D', 13, 10}));
  // An empty send returns false and writes nothing.
  QVERIFY(!r.link.SendText(QByteArray()));
  QVERIFY(r.port.written.isEmpty());
  QVERIFY(r.link.SendText("RP"));
  QCOMPARE(r.port.written, QByteArray("RP"));
  // The port accepts three bytes in all, so only "W" of "WP" goes out after "RP" and the send
  // reports failure.
  r.port.writeLimit = 3;
  QVERIFY(!r.link.SendText("WP"));
  QCOMPARE(r.port.written, QByteArray("RPW"));
  // Bytes reported but unreadable: the link is opened again.
  r.port.rx = "xyz";
  r.port.failReads = true;
  QCOMPARE(r.link.ReadPending(), QByteArray());
  QVERIFY(!r.queue.idle());
  r.settle();
  // The re-open closes the held port once and leaves a new port in place.
  QCOMPARE(r.port.closes, 1);
  QVERIFY(r.link.LinkPort());
}

// An action that adds steps while it runs has them placed right after itself, ahead of the steps
// already waiting. Trace: at 0 "a" runs and inserts wait 5000 and "a2" before wait 2000 and "b";
// the deadline is then 5000, and nothing runs at 4999; at 5000 "a2" runs and the outer wait sets
// 7000; at 7000 "b" runs, the queue empties, run() returns true and the deadline becomes -1.
void TestLink::stepQueueRunsSubProceduresInPlace() {
  VirtualClock clock;
  StepQueue q(clock);
  QStringList order;
  q.then([&] {
    order << QStringLiteral("a@%1").arg(clock.nowUs());
    q.wait(5000);
    q.then([&] { order << QStringLiteral("a2@%1").arg(clock.nowUs()); });
  });
  q.wait(2000);
  q.then([&] { order << QStringLiteral("b@%1").arg(clock.nowUs()); });
  QVERIFY(!q.run());
  QCOMPARE(q.deadlineUs(), 5000);
  clock.advanceToUs(4999);
  QVERIFY(!q.run());
  clock.advanceToUs(5000);
  QVERIFY(!q.run());
  QCOMPARE(q.deadlineUs(), 7000);
  clock.advanceToUs(7000);
  QVERIFY(q.run());
  QCOMPARE(order, (QStringList{"a@0", "a2@5000", "b@7000"}));
  QCOMPARE(q.deadlineUs(), -1);
}

void TestLink::backupsNameAndKeepTheNewest() {
  TempHome home;
  const QDateTime when(QDate(2026, 12, 12), QTime(15, 4, 5));
  // The name is time, serial, module and kind; an empty serial is written as "00000" and a write
  // backup ends in "_write".
  QCOMPARE(backupFileName(when, QStringLiteral("00258"), QStringLiteral("Alarm"), BackupKind::Read),
           QStringLiteral("2026-12-12_15-04-05_00258_Alarm_read.DOR"));
  QCOMPARE(backupFileName(when, QString(), QStringLiteral("Switch"), BackupKind::Write),
           QStringLiteral("2026-12-12_15-04-05_00000_Switch_write.DOR"));

  ParameterSet p;
  p.setValue(u"Dial", 1);
  const QString folder = home.file(QStringLiteral("b"));
  QDir().mkpath(folder);
  // A file that is not named as a backup must survive the pruning below.
  writeFile(folder + QStringLiteral("/mine.DOR"), "not a backup");
  QString first;
  // i/2 gives the seconds offsets 0,0,1,1,2,2, so each second gets two saves and the second one of
  // a second is numbered "_2"; with a limit of 4, the two saves of the first second are removed.
  for (int i = 0; i < 6; ++i) {
    QString error;
    const QString path = saveBackup(p, QStringLiteral("00258"), QStringLiteral("Alarm"), BackupKind::Read,
                                    &error, when.addSecs(i / 2), folder, 4);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    if (i == 0)
      first = path;
    if (i == 1)
      QVERIFY(path.endsWith(QStringLiteral("_read_2.DOR"))); // same second: a second file
  }
  const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
  QCOMPARE(left, (QStringList{"2026-12-12_15-04-06_00258_Alarm_read.DOR",
                              "2026-12-12_15-04-06_00258_Alarm_read_2.DOR",
                              "2026-12-12_15-04-07_00258_Alarm_read.DOR",
                              "2026-12-12_15-04-07_00258_Alarm_read_2.DOR", "mine.DOR"}));
  ParameterSet back;
  // The oldest kept file is a full settings file that reads back the saved value.
  QVERIFY(ReadSettingsFile(folder + QLatin1Char('/') + left.first(), back));
  QVERIFY(back.value(u"Dial") == 1);
  // Default folder: backups/ of the program folder.
  QVERIFY(backupFolder().startsWith(QDir(home.path()).canonicalPath()) ||
          backupFolder().startsWith(home.path()));
}

QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
