// The remote connection against the simulated LineBox in virtual time: the
// connect script and its limits, the keep-alive cycles, the hang-up, Cancel
// and Disconnect at any moment, a LineBox that vanishes; and the rules of
// the connect dialog's fields and of the LineBox listing.

#include "app/CommLog.h"
#include "remote/RemoteConnection.h"
#include "sim/SimPort.h"
#include "support/EngineDriver.h"
#include "support/FakePort.h"
#include "support/LineBoxSession.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// The virtual clock counts in microseconds.
constexpr qint64 Second = 1000000;
using State = RemoteConnection::State;
using Kind = RemoteMessage::Kind;

// Builds dialog fields with a fixed number and the four-digit password; only the parallel number,
// GSM and '#' options vary.
ConnectFields call(const QString &parallel = {}, bool gsm = false, bool hash = false) {
  ConnectFields f;
  f.number = QStringLiteral("0612345");
  f.password = QStringLiteral("5738");
  f.parallel = parallel;
  f.gsm = gsm;
  f.addHash = hash;
  return f;
}

// A LineBox with the communicator on its line, and the connection engine.
struct Rig {
  // Members are built in the order declared: the sim LineBox shares the simulated alarm
  // communicator, the log is written in the temporary home, and the driver runs the engine against
  // the virtual clock.
  TempHome home;
  VirtualClock clock;
  std::shared_ptr<sim::SimCommunicator> alarm = std::make_shared<sim::SimCommunicator>(Module::Alarm);
  std::shared_ptr<sim::SimLineBox> box = std::make_shared<sim::SimLineBox>(alarm);
  CommLog log{home.file(QStringLiteral("remote.log"))};
  RemoteConnection remote{clock, &log};
  EngineDriver driver{remote, clock};
  // Filled by the callbacks set in open(): each finished outcome, the time of the connect, and the
  // count and last message of LineBox opens.
  QList<RemoteOutcome> outcomes;
  qint64 connectedAtUs = -1;
  qint64 startUs = -1;
  int opened = 0;
  // An invalid message here means the LineBox opened without error.
  RemoteMessage openFailure;

  // options: the LineBox options of a "sim:linebox?..." device string.
  bool open(const QString &options = {}) {
    sim::SimOptions o;
    // Options are parsed as the part after "linebox?" of a device string; a parse failure makes
    // open() return false.
    if (!sim::parseDeviceString(QStringLiteral("linebox?") + options, o))
      return false;
    box->setOptions(o.lineBoxOptions);
    log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("test"));
    RemoteConnection::Callbacks cb;
    cb.finished = [this](const RemoteOutcome &x) { outcomes.append(x); };
    cb.connected = [this] { connectedAtUs = clock.nowUs(); };
    cb.lineBoxOpened = [this](const RemoteMessage &m) {
      ++opened;
      openFailure = m;
    };
    remote.setCallbacks(std::move(cb));
    remote.selectLineBox(sim::createSimPort(box, &clock));
    // Waits for the opened callback, then needs both an invalid failure message and the engine
    // reporting the LineBox open.
    return driver.runUntil([this] { return opened > 0; }) && !openFailure.isValid() && remote.lineBoxOpen();
  }
  // Connect and run until connected or ended.
  bool connect(const ConnectFields &f = call()) {
    startUs = clock.nowUs();
    // A refused connect stops here; otherwise up to an hour of virtual time is run until connected
    // or an outcome arrives.
    return remote.connect(f) &&
           driver.runUntil([this] { return connected() || !outcomes.isEmpty(); }, 3600 * Second);
  }
  bool connected() const { return remote.state() == State::Connected; }
  bool ended() {
    return driver.runUntil([this] { return !outcomes.isEmpty(); }, 3600 * Second);
  }
  // The command texts the sim LineBox received, in the order received.
  QByteArrayList sent() const {
    QByteArrayList l;
    for (const auto &c : box->commands())
      l.append(c.text);
    return l;
  }
  // nth counts down only on a match, so nth = 2 gives the second send of that command; -1 when
  // there are fewer.
  qint64 sentAt(const QByteArray &command, int nth = 1) const {
    for (const auto &c : box->commands())
      if (c.text == command && --nth == 0)
        return c.atUs;
    return -1;
  }
  // Stops the log before reading it, so a test calls this once, at the end.
  QByteArray logged() {
    log.StopLog(CommLog::StopVariant::Menu);
    return readFile(log.path());
  }
  QString message() const {
    return outcomes.isEmpty() ? QString() : outcomes.first().message.text(LanguageTable::english());
  }
};

// The twelve commands of a full connect; index 4 is the dial and 5 the select, as the log's "> 4
// send" line expects.
QByteArrayList connectCommands(const QByteArray &dial, const QByteArray &select) {
  return {"AT@RESET", "AT@DEFAULT", "AT@NORM",   "ATA",    dial,      select,
          "AT@RECE",  "AT@RECN",    "ATDE#5738", "ATDE8A", "AT@RECE", "AT@RECN"};
}

// The last four commands of each hang-up.
const QByteArrayList HangUp = {"ATDE9", "ATDE9", "ATH", "AT@BASIC"};

} // namespace

class TestRemote : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void fullConnect_data();
  void fullConnect();
  void resetAnswer_data();
  void resetAnswer();
  void limits_data();
  void limits();
  void fallBacks_data();
  void fallBacks();
  void selectNotConfirmed();
  void keepAliveCycles();
  void keepAliveFailures_data();
  void keepAliveFailures();
  void disconnectHangsUp();
  void cancelAtAnyMoment_data();
  void cancelAtAnyMoment();
  void closeForExit();
  void lineBoxVanishes_data();
  void lineBoxVanishes();
  void suspendAndResume();
  void babblingLineBox_data();
  void babblingLineBox();

  void openLineBox();
  void lineBoxLink();
  void listing();
  void fieldFilters_data();
  void fieldFilters();
  void connectFields_data();
  void connectFields();
};

void TestRemote::fullConnect_data() {
  QTest::addColumn<QString>("options");
  QTest::addColumn<ConnectFields>("fields");
  QTest::addColumn<QByteArray>("dial");
  QTest::addColumn<QByteArray>("select");
  QTest::addColumn<qint64>("pausesUs");
  // 100 ms before the first command, 50 ms before each of the eleven
  // others, 500 ms more before five of them, 2 s more before two, and the
  // wait after the dialled number.
  const qint64 pauses = 100000 + 11 * 50000 + 5 * 500000 + 2 * 2000000;
  QTest::newRow("plain, no parallel number")
      << QString() << call() << QByteArray("ATDE0612345") << QByteArray("ATDEB") << pauses + 1500000;
  QTest::newRow("GSM with #") << QStringLiteral("delay=4") << call(QString(), true, true)
                              << QByteArray("ATDE0612345#") << QByteArray("ATDEB") << pauses + 5000000;
  // "split" makes the sim send answers in pieces; the timing must still match, since an answer
  // counts only once complete.
  QTest::newRow("parallel 3, answers in pieces")
      << QStringLiteral("parallel=3&fault=split") << call(QStringLiteral("3")) << QByteArray("ATDE0612345")
      << QByteArray("ATDE3B") << pauses + 1500000;
}

void TestRemote::fullConnect() {
  QFETCH(QString, options);
  QFETCH(ConnectFields, fields);
  QFETCH(QByteArray, dial);
  QFETCH(QByteArray, select);
  QFETCH(qint64, pausesUs);
  Rig r;
  QVERIFY(r.open(options));
  // Connect must end connected with no outcome, after exactly the twelve commands.
  QVERIFY(r.connect(fields));
  QVERIFY(r.connected());
  QVERIFY(r.outcomes.isEmpty());
  QCOMPARE(r.sent(), connectCommands(dial, select));
  QVERIFY(r.remote.remoteMode());
  QCOMPARE(r.remote.lamp(), StatusLamp::Fuchsia);
  QCOMPARE(r.remote.commands().disconnect, true);
  // Every pause as stated, every answer taken as soon as it is complete.
  QCOMPARE(r.connectedAtUs - r.startUs, pausesUs + r.box->answerTimeUs());
  // The first keep-alive command one second later.
  QVERIFY(r.driver.runUntil([&r] { return r.sent().size() == 13; }));
  QCOMPARE(r.sent().last(), QByteArray("ATDE8A"));
  QCOMPARE(r.driver.nowUs() - r.connectedAtUs, 1 * Second);

  const QByteArray log = r.logged();
  QVERIFY(log.contains("- connected LineBox -  > in time: "));
  QVERIFY(log.contains("\r\ndial: 0612345\r\n"));
  QVERIFY(log.contains("    > 4 send: " + dial + "\r\n        /"));
  QVERIFY(log.contains("    > 7 receive: AOK\r\n         /"));
  QVERIFY(log.contains("\r\nConnect to communicator remote\r\n  \r\n"));
  // The log numbers steps from the ticks; step 0 is sent by connect itself, so it must not appear
  // as a send line.
  QVERIFY(!log.contains("    > 0 send: AT@RESET")); // the first command is sent by Connect, not by a tick
}

// In these rows, text before RESET is accepted and text after it is not.
void TestRemote::resetAnswer_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("two characters in front") << "xxRESET" << true;
  QTest::newRow("a character after") << "RESETx" << false;
}

void TestRemote::resetAnswer() {
  QFETCH(QString, line);
  QFETCH(bool, accepted);
  Rig r;
  QVERIFY(r.open(QStringLiteral("reset=") + line));
  QVERIFY(r.remote.connect(call()));
  r.driver.runFor(12 * Second);
  if (accepted) {
    QVERIFY(r.remote.scriptStep() > 0);
    QCOMPARE(r.remote.lampText(), QStringLiteral("Connecting"));
    return;
  }
  // Waits at step 0 and sends the reset again after each answer time-out.
  QCOMPARE(r.remote.scriptStep(), 0);
  QCOMPARE(r.remote.lamp(), StatusLamp::Olive);
  QCOMPARE(r.sent(), QByteArrayList({"AT@RESET", "AT@RESET", "AT@RESET"}));
  QCOMPARE(r.sentAt("AT@RESET", 2) - r.sentAt("AT@RESET", 1), 101 * 50000 + 300000);
  QVERIFY(r.outcomes.isEmpty());
}

void TestRemote::limits_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("kind");  // RemoteMessage::Kind, None: connects
  QTest::addColumn<int>("sends"); // of the command, with its resends
  QTest::addColumn<QString>("text");
  // A ":1-10" row applies the fault to the first ten sends, so the eleventh succeeds after 11
  // sends; the rows without a range fail the command for good.
  QTest::newRow("10 ERR") << "err/AT@NORM:1-10" << int(Kind::None) << 11 << "";
  QTest::newRow("11 ERR") << "err/AT@NORM:1-11" << int(Kind::TimeoutErr) << 12
                          << "Isn't possible connect the communicator  'Timeout of ERR'";
  QTest::newRow("10 time-outs") << "silent/AT@NORM:1-10" << int(Kind::None) << 11 << "";
  QTest::newRow("11 time-outs") << "silent/AT@NORM" << int(Kind::TimeoutRepeat) << 12
                                << "Isn't possible connect the communicator  'Timeout of Repeat'";
  QTest::newRow("10 unexpected") << "garble/AT@NORM:1-10" << int(Kind::None) << 11 << "";
  // Unexpected answers end after 11 sends, one fewer than ERR or time-outs, and the message quotes
  // the command with its line end.
  QTest::newRow("11 unexpected") << "garble/AT@NORM" << int(Kind::NotReplay) << 11
                                 << "Isn't possible connect the communicator  'not replayAT@NORM\r\n'";
}

void TestRemote::limits() {
  QFETCH(QString, fault);
  QFETCH(int, kind);
  QFETCH(int, sends);
  QFETCH(QString, text);
  Rig r;
  QVERIFY(r.open(QStringLiteral("fault=") + fault));
  QVERIFY(r.connect());
  QCOMPARE(int(r.sent().count("AT@NORM")), sends);
  if (kind == int(Kind::None)) {
    QVERIFY(r.connected());
    return;
  }
  QVERIFY(r.ended());
  QCOMPARE(int(r.outcomes.first().message.kind), kind);
  QCOMPARE(r.outcomes.first().reason, RemoteOutcome::Reason::Failed);
  QCOMPARE(r.message(), text);
  // Ended with the hang-up; the LineBox stays open for another attempt.
  QCOMPARE(r.sent().mid(r.sent().size() - 4), HangUp);
  QCOMPARE(r.remote.state(), State::Idle);
  QVERIFY(r.remote.lineBoxOpen());
  QVERIFY(!r.remote.remoteMode());
  QVERIFY(r.remote.commands().dialogConnect);
  const QByteArray log = r.logged();
  QVERIFY(log.contains("disconnect Linebox: "));
  QVERIFY(log.contains(">>> Remote programing ended <<<\r\n"));
}

void TestRemote::fallBacks_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<QByteArray>("repeated");
  // No "A" in time: select again (step 7 to 5); no "B": "8A" again (11 to 9).
  QTest::newRow("step 7") << "confirm/ATDEB:1" << QByteArray("ATDEB");
  QTest::newRow("step 11") << "confirm/ATDE8A:1" << QByteArray("ATDE8A");
}

void TestRemote::fallBacks() {
  QFETCH(QString, fault);
  QFETCH(QByteArray, repeated);
  Rig r;
  QVERIFY(r.open(QStringLiteral("fault=") + fault));
  QVERIFY(r.connect());
  QVERIFY(r.connected());
  QCOMPARE(int(r.sent().count(repeated)), 2);
  // Going back resends three commands (the repeated one, then AT@RECE and AT@RECN), so 12 becomes
  // 15.
  QCOMPARE(r.sent().size(), 15);
  // The step's own pauses before the resend: 50 + 500 ms, or 50 + 2000 ms.
  const qint64 recn = r.sentAt("AT@RECN", repeated == "ATDEB" ? 1 : 2);
  const qint64 resent = r.sentAt(repeated, 2);
  QCOMPARE(resent - recn, 20000 + (repeated == "ATDEB" ? 550000 : 2050000));
  QCOMPARE(r.remote.counters().mismatch, 0);
}

// The select is sent 40 times before the connect gives up; unlike the limits, this also releases
// the LineBox.
void TestRemote::selectNotConfirmed() {
  Rig r;
  QVERIFY(r.open(QStringLiteral("fault=confirm/ATDEB")));
  QVERIFY(r.connect());
  QVERIFY(r.ended());
  QCOMPARE(int(r.sent().count("ATDEB")), 40);
  QCOMPARE(r.outcomes.first().message.kind, Kind::SelectNotConfirmed);
  QCOMPARE(r.message(), QStringLiteral("Isn't possible connect the communicator 'B -> A'"));
  // Abandoned as by the dialog's first Cancel: hung up, LineBox released.
  QCOMPARE(r.sent().mid(r.sent().size() - 4), HangUp);
  QVERIFY(!r.remote.lineBoxOpen());
  QVERIFY(r.logged().contains("close remote before connect communicator: "));
}

void TestRemote::keepAliveCycles() {
  Rig r;
  QVERIFY(r.open());
  QVERIFY(r.connect());
  // Three keep-alive cycles must fit within 120 s of virtual time.
  QVERIFY(r.driver.runUntil([&r] { return r.remote.keepAliveCycles() == 3; }, 120 * Second));
  QCOMPARE(r.remote.keepAliveCycles(), 3);
  // Each cycle "8A", fetch, "B"; then 302 ticks of 50 ms until the next.
  const QByteArrayList cycle = {"ATDE8A", "AT@RECE", "AT@RECN"};
  // Index 12 is the first command after the twelve of the connect.
  QCOMPARE(r.sent().mid(12, 9), cycle + cycle + cycle);
  // The third AT@RECN is the first cycle's, since the connect sends two; the third ATDE8A starts
  // the second cycle, 302 × 50000 = 15.1 s after that answer.
  const qint64 bokAt = r.sentAt("AT@RECN", 3) + 20000; // its answer
  QCOMPARE(r.sentAt("ATDE8A", 3) - bokAt, 302 * 50000);
  // 20000 µs of answer plus 500 ms of pause between the fetch and its AT@RECN.
  QCOMPARE(r.sentAt("AT@RECN", 3) - r.sentAt("AT@RECE", 3), 20000 + 500000);
  QVERIFY(!r.remote.keepAlivePausing());
  QVERIFY(r.driver.runUntil([&r] { return r.remote.keepAlivePausing(); }));
  // The expected text is seconds since the connect, truncated and zero-padded to two digits, so it
  // holds only while under a minute.
  QCOMPARE(
      r.remote.connectionTimeText(),
      QStringLiteral("00:00:%1").arg((r.driver.nowUs() - r.connectedAtUs) / Second, 2, 10, QLatin1Char('0')));
}

void TestRemote::keepAliveFailures_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("text");
  // ":2-" faults every ATDE8A from the second on, which is the first keep-alive; "drop" at the
  // second ends the line there, and that shows as an ERR time-out.
  QTest::newRow("no B") << "confirm/ATDE8A:2-" << int(Kind::KeepAliveNotConfirmed)
                        << "Isn't possible connect the communicator '8A -> B'";
  QTest::newRow("line drops") << "drop/ATDE8A:2" << int(Kind::TimeoutErr)
                              << "Isn't possible connect the communicator  'Timeout of ERR'";
}

void TestRemote::keepAliveFailures() {
  QFETCH(QString, fault);
  QFETCH(int, kind);
  QFETCH(QString, text);
  Rig r;
  QVERIFY(r.open(QStringLiteral("fault=") + fault));
  QVERIFY(r.connect());
  QVERIFY(r.connected());
  QVERIFY(r.ended());
  QCOMPARE(int(r.outcomes.first().message.kind), kind);
  QCOMPARE(r.message(), text);
  // The outcome records that the connection had been made before it failed.
  QVERIFY(r.outcomes.first().wasConnected);
  QCOMPARE(r.remote.state(), State::Idle);
  QVERIFY(!r.remote.remoteMode());
  if (kind == int(Kind::KeepAliveNotConfirmed))
    QCOMPARE(int(r.sent().count("ATDE8A")), 1 + 21); // the connect's and one per unexpected answer
}

void TestRemote::disconnectHangsUp() {
  Rig r;
  QVERIFY(r.open());
  QVERIFY(r.connect());
  r.driver.runFor(3 * Second);
  const int before = r.sent().size();
  const qint64 t = r.driver.nowUs();
  // Disconnect turns to HangingUp at once, before any tick.
  r.remote.disconnect();
  QCOMPARE(r.remote.state(), State::HangingUp);
  QVERIFY(r.ended());
  QCOMPARE(r.sent().mid(before), HangUp);
  // The four hang-up commands go out one second apart, the first at the moment of the disconnect;
  // the outcome comes 3.5 s after it.
  for (int i = 0; i < 4; ++i)
    QCOMPARE(r.box->commands().at(before + i).atUs - t, i * Second);
  QCOMPARE(r.driver.nowUs() - t, 3500000);
  QCOMPARE(r.outcomes.first().reason, RemoteOutcome::Reason::Disconnected);
  QVERIFY(!r.outcomes.first().message.isValid());
  QVERIFY(r.remote.lineBoxOpen());
  // After a disconnect no command is offered, and the LineBox stays open.
  QCOMPARE(r.remote.commands(), RemoteCommands{});
  const QByteArray log = r.logged();
  QVERIFY(log.contains("\r\ndisconnect Linebox: "));
  QVERIFY(log.contains(">>> Remote programing ended <<<\r\n"));
}

void TestRemote::cancelAtAnyMoment_data() {
  QTest::addColumn<QString>("options");
  QTest::addColumn<bool>("gsm");
  // A negative time cancels right after selectLineBox, while the LineBox is still opening; that is
  // the only row with no hang-up.
  QTest::addColumn<qint64>("afterUs"); // after Connect; -1: right after Select
  QTest::addColumn<bool>("hangUp");
  QTest::newRow("while the LineBox opens") << QString() << false << qint64(-1) << false;
  QTest::newRow("before the first answer") << QString() << false << qint64(200000) << true;
  QTest::newRow("in the GSM wait") << QStringLiteral("delay=4") << true << qint64(8 * Second) << true;
  QTest::newRow("in the endless 9 to 11 loop")
      << QStringLiteral("fault=confirm/ATDE8A") << false << qint64(300 * Second) << true;
  QTest::newRow("connected, in the keep-alive pause") << QString() << false << qint64(20 * Second) << true;
}

void TestRemote::cancelAtAnyMoment() {
  QFETCH(QString, options);
  QFETCH(bool, gsm);
  QFETCH(qint64, afterUs);
  QFETCH(bool, hangUp);
  Rig r;
  if (afterUs < 0) {
    sim::SimOptions o;
    QVERIFY(sim::parseDeviceString(QStringLiteral("linebox"), o));
    // Only the finished callback is set, so the engine runs with no lineBoxOpened or connected
    // handler.
    r.remote.setCallbacks({.finished = [&r](const RemoteOutcome &x) { r.outcomes.append(x); }});
    QVERIFY(r.remote.selectLineBox(sim::createSimPort(r.box, &r.clock)));
    QCOMPARE(r.remote.state(), State::OpeningLineBox);
  } else {
    QVERIFY(r.open(options));
    QVERIFY(r.remote.connect(call(QString(), gsm)));
    r.driver.runFor(afterUs);
    QVERIFY(r.outcomes.isEmpty());
  }
  const int before = r.sent().size();
  const qint64 t = r.driver.nowUs();
  r.remote.cancel(RemoteConnection::CancelKind::AfterSelect);
  // A second cancel during the first one's ending must not add a second outcome; the extra 30 s
  // below gives any late one time to appear.
  r.remote.cancel(RemoteConnection::CancelKind::AfterSelect); // twice: still one ending
  QVERIFY(r.ended());
  r.driver.runFor(30 * Second);
  QCOMPARE(r.outcomes.size(), 1);
  QCOMPARE(r.remote.state(), State::Idle);
  QCOMPARE(r.sent().mid(before), hangUp ? HangUp : QByteArrayList());
  if (hangUp)
    QCOMPARE(r.box->commands().at(before).atUs, t); // at once
  QVERIFY(!r.remote.remoteMode());
  QVERIFY(!r.remote.connecting());
}

void TestRemote::closeForExit() {
  Rig r;
  QVERIFY(r.open());
  // With the LineBox open but no connection there is nothing to end, so closeForExit returns
  // false.
  QVERIFY(!r.remote.closeForExit()); // nothing to end yet
  QVERIFY(r.connect());
  r.driver.runFor(2 * Second);
  const int before = r.sent().size();
  const qint64 t = r.driver.nowUs();
  QVERIFY(r.remote.closeForExit());
  r.remote.cancel(RemoteConnection::CancelKind::BeforeSelect); // during the hang-up: release at its end
  QVERIFY(r.ended());
  QCOMPARE(r.sent().mid(before), HangUp);
  // Here the hang-up begins 100 ms after the call, unlike a disconnect, which sends its first
  // command at once.
  QCOMPARE(r.box->commands().at(before).atUs - t, 100000);
  QCOMPARE(r.outcomes.first().reason, RemoteOutcome::Reason::Disconnected);
  QVERIFY(!r.remote.lineBoxOpen());
}

void TestRemote::lineBoxVanishes_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("wasConnected");
  // The first ATDE8A belongs to the connect and the second to the first keep-alive, which sets
  // whether the connection counts as made.
  QTest::newRow("connecting") << "unplug/ATDE8A:1" << false;
  QTest::newRow("connected") << "unplug/ATDE8A:2" << true;
}

void TestRemote::lineBoxVanishes() {
  QFETCH(QString, fault);
  QFETCH(bool, wasConnected);
  Rig r;
  QVERIFY(r.open(QStringLiteral("fault=") + fault));
  QVERIFY(r.connect());
  QVERIFY(r.ended());
  const qint64 unplugged = r.sentAt("ATDE8A", wasConnected ? 2 : 1);
  // Losing the LineBox must end within 1 ms of the unplugged send.
  QVERIFY(r.driver.nowUs() - unplugged < 1000); // at once, not after a time-out
  const RemoteOutcome o = r.outcomes.first();
  QCOMPARE(o.reason, RemoteOutcome::Reason::LineBoxLost);
  QCOMPARE(o.wasConnected, wasConnected);
  // The message names the sim device's serial.
  QCOMPARE(r.message(), QStringLiteral("USB device LineBox VORsim not connected"));
  QCOMPARE(r.remote.state(), State::Idle);
  QVERIFY(!r.remote.lineBoxOpen());
  QVERIFY(!r.remote.remoteMode());
  // Nothing more happens: no re-opening, no waiting.
  QCOMPARE(r.remote.nextDeadlineUs(), qint64(-1));
  QCOMPARE(r.remote.port(), nullptr);
}

// While suspended, no keep-alive command goes out; after resuming, the next ATDE8A comes 2 s later
// and the pause cycle starts again.
void TestRemote::suspendAndResume() {
  Rig r;
  QVERIFY(r.open());
  QVERIFY(r.connect());
  r.driver.runFor(2 * Second);
  r.remote.suspendKeepAlive();
  const int before = r.sent().size();
  r.driver.runFor(40 * Second);
  QCOMPARE(r.sent().size(), before); // the LineBox is the remote read's or write's now
  QVERIFY(r.remote.keepAliveSuspended());
  const qint64 t = r.driver.nowUs();
  r.remote.resumeKeepAlive();
  QVERIFY(r.driver.runUntil([&r, before] { return r.sent().size() > before; }));
  QCOMPARE(r.sent().at(before), QByteArray("ATDE8A"));
  QCOMPARE(r.box->commands().at(before).atUs - t, 2 * Second);
  QVERIFY(r.driver.runUntil([&r] { return r.remote.keepAlivePausing(); }));
}

void TestRemote::babblingLineBox_data() {
  QTest::addColumn<int>("phase");
  QTest::newRow("connecting") << int(LineBoxSession::Phase::Connect);
  QTest::newRow("keep-alive") << int(LineBoxSession::Phase::KeepAlive);
  QTest::newRow("read") << int(LineBoxSession::Phase::Read);
  QTest::newRow("write") << int(LineBoxSession::Phase::Write);
}

// A LineBox that sends on without a line end (10 KB within 200 ms) cannot
// grow the receive buffer without bound; the engines go on as with any
// other wrong answer and end cleanly. The received text is looked at after
// each step, so some of it must wait there unanswered.
void TestRemote::babblingLineBox() {
  QFETCH(int, phase);
  LineBoxSession::Plan plan;
  plan.phase = LineBoxSession::Phase(phase);
  plan.groups = 0x08; // a read of group 1, a write of group 4
  for (int i = 0; i < 40; ++i)
    plan.chunks.push_back({QByteArray(250, 'x'), 5000, false});
  LineBoxSession session(std::move(plan));
  session.run();
  QVERIFY2(session.problems().isEmpty(), qPrintable(session.problems().join(u'\n')));
  // The buffer must reach its cap exactly, never more.
  QCOMPARE(session.maxRxText(), LineBoxLink::RxTextLimit);
}

// An engine without a log; only the lineBoxOpened callback is set.
void TestRemote::openLineBox() {
  VirtualClock clock;
  RemoteConnection remote(clock);
  EngineDriver driver(remote, clock);
  QList<RemoteMessage> results;
  remote.setCallbacks({.lineBoxOpened = [&results](const RemoteMessage &m) { results.append(m); }});

  auto port = std::make_unique<FakePort>(QStringLiteral("VOR1"));
  FakePort *fake = port.get();
  QVERIFY(remote.selectLineBox(std::move(port)));
  QVERIFY(!remote.lineBoxOpen());
  QVERIFY(driver.runUntil([&results] { return !results.isEmpty(); }));
  QVERIFY(!results.first().isValid());
  // The opened callback comes at 20 ms with an invalid message, meaning success, after the same
  // four set-up calls as the link manager's.
  QCOMPARE(driver.nowUs(), 20000); // 10 ms, set-up, 10 ms
  QCOMPARE(fake->calls, QStringList({"SetBitModeReset(0,0)", "Dtr(0)", "Rts(1)", "SetBaud(9600)"}));
  QVERIFY(remote.lineBoxOpen());
  QVERIFY(remote.commands().lineBoxMenu);
  // A three-digit password is refused even with the LineBox open.
  QVERIFY(!remote.connect(ConnectFields{QStringLiteral("0612"), QStringLiteral("573"), {}, false, false}));

  auto missing = std::make_unique<FakePort>(QStringLiteral("VOR1"));
  missing->missing = true;
  QVERIFY(remote.selectLineBox(std::move(missing)));
  // A missing device is reported by selectLineBox itself, with no tick, and its serial is kept.
  QCOMPARE(results.size(), 2);
  QCOMPARE(results.last().text(LanguageTable::english()),
           QStringLiteral("USB device LineBox VOR1 not connected"));
  QVERIFY(!remote.lineBoxOpen());
  QCOMPARE(remote.lineBoxSerial(), QStringLiteral("VOR1"));
}

void TestRemote::lineBoxLink() {
  LineBoxLink link;
  auto port = std::make_unique<FakePort>(QStringLiteral("VOR1"));
  FakePort *fake = port.get();
  link.setPort(std::move(port));
  // The port is opened by hand and marked open, so no set-up call is recorded before the re-open
  // below.
  fake->open();
  link.markOpen();
  QVERIFY(!link.sendText({}));
  QVERIFY(fake->written.isEmpty());
  fake->writeLimit = 3;
  // Three bytes are accepted, so only "ATD" goes out and the send reports failure.
  QVERIFY(!link.sendText("ATDE9\r\n"));
  QCOMPARE(fake->written, QByteArray("ATD"));

  fake->rx = "OK\r\n";
  QCOMPARE(link.receivePending(), QByteArray("OK\r\n"));
  // Reported bytes that cannot be read: opened again with its set-up, silently.
  fake->rx = "junk";
  fake->failReads = true;
  QCOMPARE(link.receivePending(), QByteArray());
  // The one re-open is the second open of the port and makes the only set-up calls recorded.
  QCOMPARE(fake->opens, 2);
  QCOMPARE(fake->calls, QStringList({"SetBitModeReset(0,0)", "Dtr(0)", "Rts(1)", "SetBaud(9600)"}));
  QVERIFY(!link.lost());
  // Still not readable after that: lost, not opened again and again.
  link.receivePending();
  link.receivePending();
  QCOMPARE(fake->opens, 2);
  QVERIFY(link.lost());
}

void TestRemote::listing() {
  // All four devices are counted; only the two with the LineBox description are listed, and of
  // these only VOR0042 is counted and offered.
  const LineBoxListing l = LineBoxListing::fromDevices({
      {QStringLiteral("DUZad"), QStringLiteral("USB <-> Serial")},
      {QStringLiteral("XYZ01"), LineBoxDescription}, // listed, not counted
      {QStringLiteral("VOR0042"), LineBoxDescription},
      {QStringLiteral("VOR0043"), QStringLiteral("vornabridge")},
  });
  QCOMPARE(l.deviceCount, 4);
  QCOMPARE(l.serials, QStringList({"XYZ01", "VOR0042"}));
  QCOMPARE(l.lineBoxCount, 1);
  QCOMPARE(l.offered(), QStringList({"VOR0042"}));
  // A lower-case serial is rejected even with the right description.
  QVERIFY(!isLineBox(QStringLiteral("vor1"), LineBoxDescription));
  QList<std::pair<QString, QString>> many;
  for (int i = 0; i < 70; ++i)
    many.append({QStringLiteral("VOR%1").arg(i), LineBoxDescription});
  // Seventy matching devices are listed only up to LineBoxSlots.
  QCOMPARE(LineBoxListing::fromDevices(many).serials.size(), LineBoxSlots);
}

void TestRemote::fieldFilters_data() {
  QTest::addColumn<QString>("typed");
  // In the number field h and H give '*', k and K give '#', p and r give upper case; digits, '*'
  // and backspace pass, and everything else is dropped.
  QTest::addColumn<QString>("number"); // what the number field keeps; "-" discarded
  // The password and parallel fields keep only digits and backspace.
  QTest::addColumn<QString>("digits"); // what the password and parallel fields keep
  QTest::newRow("digit") << "7"
                         << "7"
                         << "7";
  QTest::newRow("h") << "h"
                     << "*"
                     << "-";
  QTest::newRow("H") << "H"
                     << "*"
                     << "-";
  QTest::newRow("k") << "k"
                     << "#"
                     << "-";
  QTest::newRow("K") << "K"
                     << "#"
                     << "-";
  QTest::newRow("p") << "p"
                     << "P"
                     << "-";
  QTest::newRow("r") << "r"
                     << "R"
                     << "-";
  QTest::newRow("star and hash") << "*"
                                 << "*"
                                 << "-";
  QTest::newRow("x") << "x"
                     << "-"
                     << "-";
  QTest::newRow("f") << "f"
                     << "-"
                     << "-";
  QTest::newRow("blank") << " "
                         << "-"
                         << "-";
  QTest::newRow("backspace") << QString(QChar(8)) << QString(QChar(8)) << QString(QChar(8));
}

void TestRemote::fieldFilters() {
  QFETCH(QString, typed);
  QFETCH(QString, number);
  QFETCH(QString, digits);
  // A dropped key shows as "-", matching the table's marks.
  const auto shown = [](std::optional<QChar> c) { return c ? QString(*c) : QStringLiteral("-"); };
  QCOMPARE(shown(filterNumberKey(typed.at(0))), number);
  QCOMPARE(shown(filterDigitKey(typed.at(0))), digits);
}

void TestRemote::connectFields_data() {
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("parallel");
  // The button can be enabled while the check below still refuses the fields: 17 characters, a
  // letter in the password, an 'x' in the number, two parallel digits.
  QTest::addColumn<bool>("enabled");    // the dialog's Connect button
  QTest::addColumn<QString>("dialled"); // empty: refused
  QTest::newRow("plain") << "0612345"
                         << "5738"
                         << "" << true << "0612345";
  QTest::newRow("letters") << "0hk1p2r3"
                           << "5738"
                           << "4" << true << "0*#1P2R3";
  QTest::newRow("16 characters") << "0123456789012345"
                                 << "5738"
                                 << "" << true << "0123456789012345";
  QTest::newRow("17 characters") << "01234567890123456"
                                 << "5738"
                                 << "" << true << "";
  QTest::newRow("3-digit password") << "0612"
                                    << "573"
                                    << "" << false << "";
  QTest::newRow("letter in password") << "0612"
                                      << "57a8"
                                      << "" << true << "";
  QTest::newRow("empty number") << ""
                                << "5738"
                                << "" << false << "";
  QTest::newRow("blank number") << "  "
                                << "5738"
                                << "" << false << "";
  QTest::newRow("x in number") << "06x2"
                               << "5738"
                               << "" << true << "";
  QTest::newRow("two parallel digits") << "0612"
                                       << "5738"
                                       << "12" << true << "";
}

void TestRemote::connectFields() {
  QFETCH(QString, number);
  QFETCH(QString, password);
  QFETCH(QString, parallel);
  QFETCH(bool, enabled);
  QFETCH(QString, dialled);
  QCOMPARE(connectEnabled(number, password), enabled);
  ConnectFields f{number, password, parallel, false, false};
  // An empty result means accepted; on acceptance the number is rewritten in place, as in the
  // letters row, where "0hk1p2r3" becomes "0*#1P2R3".
  QCOMPARE(checkConnectFields(f).isEmpty(), !dialled.isEmpty());
  if (!dialled.isEmpty())
    QCOMPARE(f.number, dialled);
}

QTEST_GUILESS_MAIN(TestRemote)
#include "tst_remote.moc"
