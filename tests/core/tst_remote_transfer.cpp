// The remote read and write against the simulated LineBox in virtual time:
// each read group and all of them, the faults a block can meet (a wrong
// checksum, "NA", a short answer, a second "OK", silence, a dropped line,
// GSM-length answers), each write group, confirmations that fail, Cancel at
// any moment, the round trip of every parameter the groups carry, and the
// report files line by line.

#include "compare/Comparison.h"
#include "params/SettingsFile.h"
#include "remote/DtmfSymbols.h"
#include "remote/RemoteConnection.h"
#include "remote/RemoteRead.h"
#include "remote/RemoteWrite.h"
#include "sim/SimPort.h"
#include "support/EngineDriver.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// The clock counts microseconds, so Second turns seconds into the units that nowUs, advanceUs,
// runFor and the recorded command times use.
constexpr qint64 Second = 1000000;
using Result = TransferOutcome::Result;
using Kind = TransferMessage::Kind;

// Values away from the factory defaults for every entry the groups carry.
ParameterSet varied() {
  ParameterSet p;
  // Every entry is set as a number. Several keys also reach the device through write codes, so the
  // round-trip and write tests compare these exact numbers.
  const std::pair<const char16_t *, int> values[] = {
      {u"Dial", 1},  {u"Prol", 1},  {u"Para", 1}, {u"Park", 3},  {u"Pard", 20}, {u"Fccc", 11}, {u"Tim1", 10},
      {u"Tim2", 7},  {u"Tim3", 39}, {u"Tim5", 4}, {u"Tim4", 2},  {u"Tim7", 9},  {u"Tim8", 89}, {u"Tim6", 95},
      {u"Tim9", 58}, {u"Dip8", 9},  {u"Dip9", 8}, {u"Dip0", 4},  {u"Dip1", 12}, {u"Dip2", 0},  {u"Dip3", 5},
      {u"Dip4", 9},  {u"Dip5", 12}, {u"Dip6", 1}, {u"Dip7", 3},  {u"Dela", 99}, {u"Aud3", 0},  {u"Aud1", 2},
      {u"Aud2", 1},  {u"Aud4", 1},  {u"Att2", 0}, {u"Aud5", 1},  {u"Aud6", 1},  {u"Atau", 1},  {u"Attl", 0},
      {u"Att5", 1},  {u"Serv", 2},  {u"Tdfs", 9}, {u"Bt22", 1},  {u"Blck", 4},  {u"Rep1", 8},  {u"Rep3", 0},
      {u"Rep4", 5},  {u"Rep2", 99}, {u"Bt11", 1}, {u"Ale1", 15}, {u"Ale2", 0},  {u"Ale3", 9},  {u"Ale4", 0},
      {u"Ale5", 1},  {u"Ale6", 0},  {u"Ale7", 3}, {u"Ale8", 0},  {u"Ale9", 0},  {u"Ale0", 2},  {u"Thf1", 0},
      {u"Opft", 7},  {u"Chk1", 1},  {u"Chk2", 0}, {u"Chk3", 1},  {u"Chk4", 1},  {u"Chk5", 0},  {u"Chk6", 1},
      {u"Chk7", 0},  {u"Chk8", 0},  {u"Chk9", 1},
  };
  for (const auto &[key, v] : values)
    p.setValue(key, v);
  // The texts mix digits with '*', '#', 'P' and 'R', and Cfk3 and Tci3 are left empty, so the
  // write scripts and read decoding see both filled and empty texts.
  const std::pair<const char16_t *, const char *> texts[] = {
      {u"Khg1", "*5"},        {u"Pass", "5738"},  {u"Cfk1", "12"},
      {u"Cfk2", "3456"},      {u"Cfk3", ""},      {u"Cfk4", "9"},
      {u"Csc1", "77"},        {u"Opqs", "*9"},    {u"Oio3", "12"},
      {u"Oio4", "34"},        {u"Oio6", "56"},    {u"Oio7", "78"},
      {u"Oos4", "90"},        {u"Oor4", "11"},    {u"Oip6", "22"},
      {u"Oor3", "33"},        {u"Oip3", "#*"},    {u"Tci1", "0612345678901234"},
      {u"Tci2", "0P123*#R9"}, {u"Tci3", ""},      {u"Tci4", "112"},
      {u"Tci5", "#31"},       {u"Tci6", "99999"}, {u"Tci7", "0612345"},
      {u"Tci8", "R12"},       {u"Tci9", "*77"},
  };
  for (const auto &[key, t] : texts)
    p.setText(key, QString::fromLatin1(t));
  // This runs last, once every value and text is in place.
  p.refreshConfirmPrefix();
  return p;
}

// The keys the write groups carry.
QStringList writtenKeys() {
  // Collects each code's key and, where present, its key2 over groups 1 to WriteGroupCount. A key
  // carried by more than one group appears more than once.
  QStringList keys;
  for (int g = 1; g <= WriteGroupCount; ++g)
    for (const WriteCode &c : writeGroup(g).codes) {
      keys << QString::fromUtf16(c.key);
      if (c.key2)
        keys << QString::fromUtf16(c.key2);
    }
  return keys;
}

// Compares both the value and the text of each listed key. Each mismatch becomes "key:
// valueA/textA <> valueB/textB", joined with "; ". The result is empty when the sets agree, so
// callers test isEmpty and print the same string on failure.
QString differences(const ParameterSet &a, const ParameterSet &b, const QStringList &keys) {
  QStringList out;
  for (const QString &k : keys)
    if (a.value(k) != b.value(k) || a.text(k) != b.text(k))
      out << QStringLiteral("%1: %2/%3 <> %4/%5")
                 .arg(k)
                 .arg(a.value(k))
                 .arg(a.text(k))
                 .arg(b.value(k))
                 .arg(b.text(k));
  return out.join(u"; ");
}

// A connected call through the simulated LineBox; the transfers then drive it.
struct Rig {
  TempHome home;
  VirtualClock clock;
  // Members are initialised in declaration order. The box is built from alarm, so alarm must be
  // declared before it.
  std::shared_ptr<sim::SimCommunicator> alarm = std::make_shared<sim::SimCommunicator>(Module::Alarm);
  std::shared_ptr<sim::SimLineBox> box = std::make_shared<sim::SimLineBox>(alarm);
  // The connection and its driver both take clock. The driver also takes remote, so clock comes
  // first and remote before remoteDriver.
  RemoteConnection remote{clock};
  EngineDriver remoteDriver{remote, clock};
  ParameterSet params;
  // Built from params, which is declared above it, so the images start from the same default set
  // the tests later compare against.
  ReadingImages images = ReadingImages::of(params);
  RemoteReport report;
  QList<TransferOutcome> outcomes;
  QString lineBoxOptions;

  // Dials and waits until the first keep-alive exchange is confirmed.
  bool connect(bool gsm = false, const QString &options = {}) {
    // This is stored before faults({}) because faults builds its query from lineBoxOptions.
    lineBoxOptions = options;
    // An empty fault list resets the box to the stored options alone and clears its observations.
    faults({});
    bool opened = false;
    // The opened flag is set only by the lineBoxOpened callback. runUntil keeps driving the
    // connection until that happens.
    remote.setCallbacks({.lineBoxOpened = [&opened](const RemoteMessage &) { opened = true; }});
    remote.selectLineBox(sim::createSimPort(box, &clock));
    if (!remoteDriver.runUntil([&opened] { return opened; }))
      return false;
    // The communicator answers to its parallel number while parallel mode is on.
    ParameterSet held;
    // The credentials come from the communicator's own memory, not from params. Tests that load
    // varied() therefore connect with password "5738" and, with Para set and Park 3, the parallel
    // number "4".
    ReadAlarmBlock(alarm->memory(), held);
    ConnectFields f;
    f.number = QStringLiteral("0612345");
    f.password = held.text(u"Pass");
    f.parallel = held.flag(u"Para") ? QString::number(held.value(u"Park") + 1) : QString();
    f.gsm = gsm;
    // Short-circuits: if connect refuses, nothing is waited for. Otherwise up to 600 virtual
    // seconds are allowed for the first keep-alive pause.
    const bool ok = remote.connect(f) &&
                    remoteDriver.runUntil([this] { return remote.keepAlivePausing(); }, 600 * Second);
    // Drops the dialling and keep-alive traffic, so sent() and blockRequests() in a test see only
    // the commands of its transfers.
    box->clearObservations();
    return ok;
  }
  // Faults of the LineBox from now on (their counts start again).
  void faults(const QString &list) {
    sim::SimOptions o;
    QString query = lineBoxOptions;
    if (!list.isEmpty())
      query += (query.isEmpty() ? QString() : QStringLiteral("&")) + QStringLiteral("fault=") + list;
    QVERIFY(sim::parseDeviceString(QStringLiteral("linebox?") + query, o));
    box->setOptions(o.lineBoxOptions);
    box->clearObservations();
  }
  void watch(RemoteTransfer &t) {
    // Every finished outcome is appended. runUntilFinished stops at the first one, so a test
    // running a second transfer on the same Rig clears outcomes first.
    t.setCallbacks({.finished = [this](const TransferOutcome &o) { outcomes.append(o); }});
    t.setReport(&report);
  }
  bool runUntilFinished(RemoteTransfer &t, qint64 limitUs = 3600 * Second) {
    // A fresh driver steps only this transfer, for at most one virtual hour by default.
    EngineDriver d(t, clock);
    return d.runUntil([this] { return !outcomes.isEmpty(); }, limitUs);
  }
  // An empty prefix matches every recorded command, so sent() returns the whole log since the last
  // clearObservations.
  QByteArrayList sent(const QByteArray &prefix = {}) const {
    QByteArrayList l;
    for (const auto &c : box->commands())
      if (c.text.startsWith(prefix))
        l.append(c.text);
    return l;
  }
  // The block requests sent, without the checksum requests.
  QByteArrayList blockRequests() const {
    QByteArrayList l;
    // The prefix "ATDE8*" matches both the block requests and the checksum request "ATDE8**". Only
    // that exact checksum request is filtered out.
    for (const QByteArray &c : sent("ATDE8*"))
      if (c != "ATDE8**")
        l << c;
    return l;
  }
  QByteArray openReport(RemoteReport::Kind kind) {
    // Each report goes to the same file in the temporary home. The path is returned as local 8-bit
    // bytes and the callers turn it back into a QString.
    const QString path = home.file(QStringLiteral("report.TXT"));
    report.open(path, kind, remote.fields());
    return path.toLocal8Bit();
  }
};

// Group numbers are 1-based, so group g sets entry g-1. An empty list leaves every entry false,
// which nothingToRead relies on.
std::array<bool, ReadGroupCount> ticked(std::initializer_list<int> groups) {
  std::array<bool, ReadGroupCount> a{};
  for (int g : groups)
    a[size_t(g - 1)] = true;
  return a;
}

std::array<bool, WriteGroupCount> chosen(std::initializer_list<int> groups) {
  std::array<bool, WriteGroupCount> a{};
  for (int g : groups)
    a[size_t(g - 1)] = true;
  return a;
}

// Each block's request loses its last two bytes. The result then matches the command text the box
// records, which blockRequests compares against.
QByteArrayList requests(std::initializer_list<int> groups) {
  QByteArrayList l;
  for (int g : groups)
    for (const ReadBlock &b : readGroup(g).blocks)
      l << b.request().chopped(2);
  return l;
}

QByteArray fileOf(const QString &path) {
  return readFile(path);
}

} // namespace

// Each *_data slot supplies the rows for the slot of the same name.
class TestRemoteTransfer : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void readGroups_data();
  void readGroups();
  void readFaults_data();
  void readFaults();
  void readStopsWithoutClosing();
  void answersReadTogether();
  void cancelEndsAtOnce_data();
  void cancelEndsAtOnce();
  void nothingToRead();

  void writeGroups_data();
  void writeGroups();
  void writeFaults_data();
  void writeFaults();
  void writeRefusesUnsendableValues();

  void pausesFollowTheCall_data();
  void pausesFollowTheCall();
  void roundTrip();
  void reportFiles();
};

void TestRemoteTransfer::readGroups_data() {
  QTest::addColumn<QList<int>>("groups");
  QTest::addColumn<int>("progressMax");
  // The maximum for all three groups is asserted as 33, not the 35 the single-group figures add up
  // to.
  QTest::newRow("basic module") << QList<int>{1} << 13;
  QTest::newRow("emergency numbers") << QList<int>{2} << 13;
  QTest::newRow("other numbers") << QList<int>{3} << 9;
  QTest::newRow("all") << QList<int>{1, 2, 3} << 33;
}

void TestRemoteTransfer::readGroups() {
  QFETCH(QList<int>, groups);
  QFETCH(int, progressMax);
  Rig r;
  const ParameterSet held = varied();
  // Only the communicator gets the varied values while params stay at defaults. Each key a group
  // reads therefore visibly changes.
  r.alarm->loadParameters(held);
  QVERIFY(r.connect());
  const QByteArray before = r.images.fresh;
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QList<int> applied;
  read.groupApplied = [&applied](int g) { applied << g; };
  std::array<bool, ReadGroupCount> chosen{};
  for (int g : groups)
    chosen[size_t(g - 1)] = true;
  const qint64 start = r.clock.nowUs();
  // Starting suspends the keep-alive and leaves the compare flag set. Both are checked before any
  // virtual time passes.
  QVERIFY(read.start(chosen));
  QVERIFY(r.remote.keepAliveSuspended());
  QVERIFY(r.remote.commands().compare);
  QCOMPARE(read.progressMaximum(), progressMax);
  QVERIFY(r.runUntilFinished(read));
  const TransferOutcome o = r.outcomes.first();
  QCOMPARE(o.result, Result::Completed);
  QCOMPARE(o.groupsDone, groups);
  QCOMPARE(applied, groups);
  QCOMPARE(read.state(), RemoteTransfer::State::Closed);
  QCOMPARE(read.progress(), progressMax);
  QVERIFY(!r.remote.keepAliveSuspended());
  QVERIFY(QFileInfo::exists(o.backupPath));

  // The blocks of the chosen groups, and nothing else, in the table's order.
  QByteArrayList expected;
  // Expected order is by group in the row's order, then by block order within each group.
  for (int g : groups)
    expected += requests({g});
  QCOMPARE(r.blockRequests(), expected);

  // The image holds what the communicator holds where it was read, the
  // start image elsewhere; the parameters are that image decoded.
  const QByteArray device = r.alarm->block();
  QCOMPARE(r.images.previous, before);
  QCOMPARE(r.images.fresh, read.reply());
  // Each read block covers 16 bytes from its offset. A byte inside any chosen block must equal the
  // device's byte, and every other byte must equal the image from before the read.
  for (int i = 0; i < ImageSize; ++i) {
    bool wasRead = false;
    for (int g : groups)
      for (const ReadBlock &b : readGroup(g).blocks)
        wasRead = wasRead || (i >= b.offset() && i < b.offset() + 16);
    QVERIFY2(read.reply()[i] == (wasRead ? device[i] : before[i]), qPrintable(QString::number(i)));
  }
  ParameterSet decoded;
  QCOMPARE(readBlock(Module::Alarm, read.reply(), decoded), BlockError::None);
  QVERIFY(r.params == decoded);
  // Each equality holds only because varied() differs from the defaults on these keys. Tci2 is
  // read only with group 2, Tci8 with group 3 and Tim8 with group 1.
  QCOMPARE(r.params.text(u"Tci2") == held.text(u"Tci2"), groups.contains(2));
  QCOMPARE(r.params.text(u"Tci8") == held.text(u"Tci8"), groups.contains(3));
  QCOMPARE(r.params.value(u"Tim8") == held.value(u"Tim8"), groups.contains(1));
  QCOMPARE(read.indicator(), groups.contains(1) ? ServiceIndicator::Red : ServiceIndicator::Neutral);

  // Paced by the stated pauses and the LineBox alone.
  const qint64 taken = r.clock.nowUs() - start;
  // The upper bound is the transfer's own stated pauses plus the box's answer and own-line times.
  // The lower bound only requires more than the pauses.
  const qint64 floor = read.pausedUs() + r.box->answerTimeUs() + r.box->ownLineTimeUs();
  QVERIFY2(taken <= floor, qPrintable(QStringLiteral("%1 > %2").arg(taken).arg(floor)));
  QVERIFY(taken > read.pausedUs());
}

void TestRemoteTransfer::readFaults_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<bool>("gsm");
  QTest::addColumn<QByteArray>("note");
  // Across every fault row, one request more is expected than in the GSM row, which has no fault
  // that forces a repeat.
  QTest::addColumn<int>("requests"); // block requests of group 3
  QTest::newRow("checksum mismatch") << "badsum/ATDE8**:2" << false << QByteArray("   repeat for checksum")
                                     << 5;
  QTest::newRow("NA for the checksum") << "na/AT@RECN:2" << false << QByteArray("   repeat timeout") << 5;
  QTest::newRow("short symbol answer") << "short/AT@RECN:1" << false << QByteArray("   repeat time") << 5;
  QTest::newRow("second OK") << "twice/ATDE8*:1" << false << QByteArray("   repeat time") << 5;
  QTest::newRow("no answer at all") << "silent/ATDE8*:1" << false << QByteArray("   repeat time") << 5;
  QTest::newRow("GSM-length answers") << "gsm/ATDE8*" << true << QByteArray() << 4;
}

void TestRemoteTransfer::readFaults() {
  QFETCH(QString, fault);
  QFETCH(bool, gsm);
  QFETCH(QByteArray, note);
  QFETCH(int, requests);
  Rig r;
  const ParameterSet held = varied();
  r.alarm->loadParameters(held);
  QVERIFY(r.connect(gsm));
  // Faults are installed after connecting, so the dialling and first keep-alive are not affected
  // by them.
  r.faults(fault);
  const QString report = QString::fromLocal8Bit(r.openReport(RemoteReport::Kind::Read));
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QVERIFY(read.start(ticked({3})));
  QVERIFY(r.runUntilFinished(read));
  QCOMPARE(r.outcomes.first().result, Result::Completed);
  QCOMPARE(r.params.text(u"Tci8"), held.text(u"Tci8"));
  QCOMPARE(r.params.held().lastCall, held.held().lastCall);
  QCOMPARE(r.blockRequests().size(), requests);
  // The note must start a line of its own, right after a CR LF. The check prints the whole report
  // if it fails.
  if (!note.isEmpty())
    QVERIFY2(fileOf(report).contains("\r\n" + note), fileOf(report).constData());
}

void TestRemoteTransfer::readStopsWithoutClosing() {
  Rig r;
  QVERIFY(r.connect());
  // Silence after the first AT@RECN leaves the first block of group 1 unanswered.
  r.faults(QStringLiteral("silent/AT@RECN:1"));
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  const ParameterSet before = r.params;
  QVERIFY(read.start(ticked({1})));
  QVERIFY(r.runUntilFinished(read));
  const TransferOutcome o = r.outcomes.first();
  QCOMPARE(o.result, Result::Failed);
  QVERIFY(!o.closed);
  QCOMPARE(o.message.text(LanguageTable::english()), QStringLiteral("Error - RECN  not receive OK"));
  // The dialog stays open, the line is not kept alive until it closes.
  QCOMPARE(read.state(), RemoteTransfer::State::Stopped);
  QVERIFY(r.remote.keepAliveSuspended());
  const int sent = r.sent().size();
  // A minute of virtual time passes with the transfer stopped. The unchanged count shows that
  // neither the read nor the keep-alive sends anything.
  EngineDriver(read, r.clock).runFor(60 * Second);
  QCOMPARE(r.sent().size(), sent);
  read.close();
  // Closing a stopped transfer reports no second outcome.
  QCOMPARE(r.outcomes.size(), 1);
  QVERIFY(!r.remote.keepAliveSuspended());
  QVERIFY(r.params == before);
  // After closing, the connection's own driver brings the keep-alive back, and its first command
  // is ATDE8A.
  QVERIFY(r.remoteDriver.runUntil([&r, sent] { return r.sent().size() > sent; }));
  QCOMPARE(r.sent().last(), QByteArray("ATDE8A"));
}

// A window busy for a while reads the answer it polls for and the next line
// in one piece: the answer is taken, the next line is still handled.
void TestRemoteTransfer::answersReadTogether() {
  Rig r;
  const ParameterSet held = varied();
  r.alarm->loadParameters(held);
  QVERIFY(r.connect());
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QVERIFY(read.start(ticked({3})));
  EngineDriver d(read, r.clock);
  // Drives the read only until AT@RECE has been sent.
  QVERIFY(d.runUntil([&r] { return !r.sent("AT@RECE").isEmpty(); }));
  // The clock moves on without stepping the transfer, so both answers queue up before the next
  // poll.
  r.clock.advanceUs(6 * Second); // "OK" and "FULL" are both waiting now
  QVERIFY(r.runUntilFinished(read));
  QCOMPARE(r.outcomes.first().result, Result::Completed);
  QCOMPARE(r.params.text(u"Tci8"), held.text(u"Tci8"));
}

void TestRemoteTransfer::cancelEndsAtOnce_data() {
  QTest::addColumn<QString>("fault");
  QTest::addColumn<qint64>("afterUs");
  QTest::newRow("in the first pause") << QString() << qint64(50000);
  QTest::newRow("waiting for the checksum") << QString() << qint64(5 * Second);
  // With a dropped line the read keeps repeating, so two virtual minutes still find it running.
  QTest::newRow("endless repeats of a dropped line") << "drop/ATDE8*:2" << qint64(120 * Second);
}

void TestRemoteTransfer::cancelEndsAtOnce() {
  QFETCH(QString, fault);
  QFETCH(qint64, afterUs);
  Rig r;
  r.alarm->loadParameters(varied());
  QVERIFY(r.connect());
  r.faults(fault);
  const ParameterSet before = r.params;
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QVERIFY(read.start(ticked({1})));
  // The transfer is stepped for afterUs of virtual time; no row's fault ends it in that span.
  EngineDriver(read, r.clock).runFor(afterUs);
  QVERIFY(r.outcomes.isEmpty());
  QVERIFY(read.running());
  const int sent = r.sent().size();
  const qint64 at = r.clock.nowUs();
  // Closing mid-transfer delivers the Cancelled outcome at once, with no virtual time passing.
  read.close();
  QCOMPARE(r.outcomes.size(), 1);
  QCOMPARE(r.outcomes.first().result, Result::Cancelled);
  QVERIFY(r.outcomes.first().groupsDone.isEmpty());
  QVERIFY(r.params == before); // an unfinished group changes nothing
  // Nothing more of the read; the keep-alive comes back as on a normal close.
  QVERIFY(r.remoteDriver.runUntil([&r, sent] { return r.sent().size() > sent; }));
  // Exactly one command follows the cancel: the keep-alive's ATDE8A, two virtual seconds after
  // close.
  QCOMPARE(r.sent().size(), sent + 1);
  QCOMPARE(r.sent().last(), QByteArray("ATDE8A"));
  QCOMPARE(r.box->commands().last().atUs - at, 2 * Second);
}

void TestRemoteTransfer::nothingToRead() {
  Rig r;
  QVERIFY(r.connect());
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  TransferMessage refusal;
  // An empty selection is refused through the message pointer, before any command is sent or the
  // state leaves Idle.
  QVERIFY(!read.start(ticked({}), &refusal));
  QCOMPARE(refusal.text(LanguageTable::english()), QStringLiteral("Nothing is selected for reading"));
  QVERIFY(r.remote.commands().compare);
  QCOMPARE(read.state(), RemoteTransfer::State::Idle);
  QVERIFY(!r.remote.keepAliveSuspended());
}

void TestRemoteTransfer::writeGroups_data() {
  QTest::addColumn<int>("group");
  for (int g = 1; g <= WriteGroupCount; ++g)
    QTest::newRow(qPrintable(QStringLiteral("group %1").arg(g))) << g;
}

void TestRemoteTransfer::writeGroups() {
  QFETCH(int, group);
  Rig r;
  QVERIFY(r.connect());
  // Set after connecting, since connect reads its credentials from the communicator's memory. The
  // communicator itself keeps its default values.
  r.params = varied();
  RemoteWrite write(r.remote, r.params, r.clock);
  r.watch(write);
  std::array<bool, WriteGroupCount> chosen{};
  chosen[size_t(group - 1)] = true;
  const qint64 start = r.clock.nowUs();
  TransferMessage refusal;
  // On refusal, its detail is printed as the failure text.
  QVERIFY2(write.start(chosen, &refusal), qPrintable(refusal.detail));
  QVERIFY(r.runUntilFinished(write));
  const TransferOutcome o = r.outcomes.first();
  QCOMPARE(o.result, Result::Completed);
  QCOMPARE(o.groupsDone, QList<int>{group});
  QVERIFY(!r.remote.keepAliveSuspended());

  // Exactly the group's script, each command once, in slot order.
  ScriptTable t;
  // Returns the number of script commands filled into t. Each command loses its last two bytes to
  // match the recorded text.
  const int n = loadWriteScript(t, group, r.params);
  QByteArrayList script;
  for (int i = 0; i < n; ++i)
    script << t.commands[size_t(i)].chopped(2);
  QByteArrayList dials;
  // ATDE8A commands come from the keep-alive, not from the group's script, so they are left out of
  // the comparison.
  for (const QByteArray &c : r.sent("ATDE"))
    if (!c.startsWith("ATDE8A"))
      dials << c;
  QCOMPARE(dials, script);

  // The communicator holds the group's values now, and only those changed.
  ParameterSet stored;
  QCOMPARE(ReadAlarmBlock(r.alarm->memory(), stored), BlockError::None);
  QStringList keys, others;
  for (const WriteCode &c : writeGroup(group).codes) {
    keys << QString::fromUtf16(c.key);
    if (c.key2)
      keys << QString::fromUtf16(c.key2);
  }
  // Keys carried only by other groups must still hold defaults. This works because the
  // communicator was never loaded and started from defaults.
  for (const QString &k : writtenKeys())
    if (!keys.contains(k))
      others << k;
  QVERIFY2(differences(stored, r.params, keys).isEmpty(), qPrintable(differences(stored, r.params, keys)));
  QVERIFY2(differences(stored, ParameterSet(), others).isEmpty(),
           qPrintable(differences(stored, ParameterSet(), others)));

  const qint64 taken = r.clock.nowUs() - start;
  // Only an upper bound is checked here, unlike the read, which also checks a lower one.
  const qint64 floor = write.pausedUs() + r.box->answerTimeUs();
  QVERIFY2(taken <= floor, qPrintable(QStringLiteral("%1 > %2").arg(taken).arg(floor)));
}

void TestRemoteTransfer::writeFaults_data() {
  QTest::addColumn<QString>("fault");
  // Every row writes group 5. An empty message means the write must complete. A non-empty one is
  // the English text of a Failed outcome with no groups done.
  QTest::addColumn<int>("sends"); // of ATDE31
  QTest::addColumn<QString>("message");
  QTest::addColumn<QByteArray>("reported");
  QTest::newRow("confirmation fails once")
      << "confirm/ATDE31:1" << 2 << QString()
      << QByteArray("TX - RECN dtmf   not receive DTMF -  R E P E A T\r\n");
  // With no count on the fault, no confirmation ever succeeds. ATDE31 is sent four times before
  // the write gives up.
  QTest::newRow("never confirmed") << "confirm/ATDE31" << 4 << "ErrorTX - max. repeat"
                                   << QByteArray("TX - max. repeat\r\n");
  QTest::newRow("ERR once") << "err/ATDE31:1" << 2 << QString() << QByteArray("< ERR\r\n");
  // The expected report text holds ATDE310 followed by an empty line, however the OK arrives.
  QTest::newRow("OK in pieces across a tick")
      << "split/ATDE31:1" << 2 << QString() << QByteArray("> ATDE310\r\n\r\n");
  QTest::newRow("no OK to AT@RECE") << "silent/AT@RECE:1" << 1 << "ErrorTX - RECE   not receive OK"
                                    << QByteArray("TX - RECE   not receive OK\r\n");
}

void TestRemoteTransfer::writeFaults() {
  QFETCH(QString, fault);
  QFETCH(int, sends);
  QFETCH(QString, message);
  QFETCH(QByteArray, reported);
  Rig r;
  QVERIFY(r.connect());
  r.faults(fault);
  const QString report = QString::fromLocal8Bit(r.openReport(RemoteReport::Kind::Write));
  RemoteWrite write(r.remote, r.params, r.clock);
  r.watch(write);
  QVERIFY(write.start(chosen({5})));
  QVERIFY(r.runUntilFinished(write));
  const TransferOutcome o = r.outcomes.first();
  QCOMPARE(o.message.text(LanguageTable::english()), message);
  QCOMPARE(o.result, message.isEmpty() ? Result::Completed : Result::Failed);
  QCOMPARE(o.groupsDone, message.isEmpty() ? QList<int>{5} : QList<int>());
  QCOMPARE(r.sent("ATDE31").size(), sends);
  QVERIFY(!r.remote.keepAliveSuspended());
  QVERIFY2(fileOf(report).contains(reported), fileOf(report).constData());
}

void TestRemoteTransfer::writeRefusesUnsendableValues() {
  Rig r;
  QVERIFY(r.connect());
  // A negative Tim2 cannot be sent. Because group 3 is also chosen, start refuses the whole
  // selection and the detail names the key first.
  r.params.setValue(u"Tim2", -1);
  RemoteWrite write(r.remote, r.params, r.clock);
  TransferMessage refusal;
  QVERIFY(!write.start(chosen({2, 3}), &refusal));
  QCOMPARE(refusal.kind, Kind::Refused);
  QVERIFY(refusal.detail.startsWith(QLatin1String("Tim2:")));
  QVERIFY(r.sent().isEmpty());
  // Group 2 alone is accepted with the same parameters.
  QVERIFY(write.start(chosen({2}))); // the other group goes
}

void TestRemoteTransfer::pausesFollowTheCall_data() {
  QTest::addColumn<bool>("gsm");
  QTest::newRow("normal") << false;
  QTest::newRow("GSM") << true;
}

// Waits that depend on the call: the read's answer time-out (ticks of
// 80 ms) and its wait for the checksum, the write's pause before a group
// and after a confirmed command.
void TestRemoteTransfer::pausesFollowTheCall() {
  QFETCH(bool, gsm);
  Rig r;
  QVERIFY(r.connect(gsm));
  // The first ATDE8* request goes unanswered, so the read times out and repeats it. That repeat is
  // what the intervals below measure.
  r.faults(QStringLiteral("silent/ATDE8*:1"));
  {
    RemoteRead read(r.remote, r.params, r.images, r.clock);
    r.watch(read);
    QVERIFY(read.start(ticked({3})));
    QVERIFY(EngineDriver(read, r.clock).runUntil([&r] { return r.sent(QByteArray("AT@RECN")).size() == 2; }));
    // Returns the time of the nth recorded occurrence of a command, or -1 if there are fewer than
    // n.
    const auto at = [&r](const QByteArray &command, int nth) {
      for (const auto &c : r.box->commands())
        if (c.text == command && --nth == 0)
          return c.atUs;
      return qint64(-1);
    };
    // Normal: 136 ticks of 80 ms, 10.88 s between the two requests. GSM: 276 ticks, 22.08 s.
    QCOMPARE(at("ATDE8*23", 2) - at("ATDE8*23", 1), (gsm ? 276 : 136) * 80000);
    // The checksum wait is 1.5 s plus 40 ms (1.54 s) on a normal call and 5.04 s on GSM.
    QCOMPARE(at("AT@RECN", 2) - at("AT@RECE", 2), (gsm ? 5000000 : 1500000) + 40000);
    // Closed inside the block, so the read is destroyed before the write is built.
    read.close();
  }
  r.outcomes.clear();
  // The answer to the last command of the read comes after it closed; the keep-alive is not misled.
  QVERIFY(r.remoteDriver.runUntil([&r] { return r.remote.keepAlivePausing(); }));
  r.box->clearObservations();
  RemoteWrite write(r.remote, r.params, r.clock);
  r.watch(write);
  const qint64 start = r.clock.nowUs();
  QVERIFY(write.start(chosen({4})));
  QVERIFY(EngineDriver(write, r.clock).runUntil([&r] { return r.sent("ATDE6").size() == 2; }));
  const auto commands = r.box->commands();
  // The first write command comes 100 ms plus 1.3 s after start on a normal call (1.4 s) and after
  // 2.6 s on GSM.
  QCOMPARE(commands.first().atUs - start, 100000 + (gsm ? 2500000 : 1300000));
  const qint64 confirmed = commands.at(commands.size() - 2).atUs; // the AT@RECN answered "BOK"
  // The next command after the confirming AT@RECN comes 20 ms + 1 s + 50 ms = 1.07 s later on a
  // normal call, and 2.07 s later on GSM.
  QCOMPARE(commands.last().atUs - confirmed, 20000 + (gsm ? 2000000 : 1000000) + 50000);
}

void TestRemoteTransfer::roundTrip() {
  Rig r;
  QVERIFY(r.connect());
  r.params = varied();
  const ParameterSet written = r.params;
  {
    RemoteWrite write(r.remote, r.params, r.clock);
    r.watch(write);
    // The communicator starts at defaults, so every written key differs from it before the write.
    QVERIFY(write.start(chosen({1, 2, 3, 4, 5, 6, 7})));
    QVERIFY(r.runUntilFinished(write));
    QCOMPARE(r.outcomes.first().groupsDone, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  }
  QVERIFY(r.remoteDriver.runUntil([&r] { return r.remote.keepAlivePausing(); }));
  r.outcomes.clear();
  // Params are emptied so that only the read can bring the values back.
  r.params = ParameterSet();
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QVERIFY(read.start(ticked({1, 2, 3})));
  QVERIFY(r.runUntilFinished(read));
  QCOMPARE(r.outcomes.first().result, Result::Completed);
  // Only the written keys are compared, so entries no write group carries are ignored.
  const QString diff = differences(r.params, written, writtenKeys());
  QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

void TestRemoteTransfer::reportFiles() {
  Rig r;
  QVERIFY(r.connect());
  const QString path = QString::fromLocal8Bit(r.openReport(RemoteReport::Kind::Read));
  RemoteRead read(r.remote, r.params, r.images, r.clock);
  r.watch(read);
  QVERIFY(read.start(ticked({3})));
  QVERIFY(r.runUntilFinished(read));
  // Splitting on '\n' leaves each line's '\r' in place. Because the file ends with a newline, the
  // last element is empty.
  const QByteArrayList lines = fileOf(path).split('\n');
  // Two digits, dot, two digits, dot, four digits, dash, then a hh:mm:ss time, followed by the CR.
  const QByteArray stamp = "\\d\\d\\.\\d\\d\\.\\d{4}-\\d\\d:\\d\\d:\\d\\d\r";
  QVERIFY(QRegularExpression("^Read report " + stamp + "$").match(lines.at(0)).hasMatch());
  QCOMPARE(lines.at(1), QByteArray("Communicator on telephone number :0612345  - number of communicator :  - "
                                   "normal connection\r"));
  // The first block, entry by entry; a command keeps its own CR LF.
  const QByteArray block = r.alarm->block().mid(176, 16);
  const QByteArray symbols = symbolsFromBytes(block);
  // The block's symbols and the closing OK arrive on one answer line. The checksum answer is built
  // from checksumText, turned from hex into bytes and then into symbols.
  const QByteArrayList first = {
      "> ATDE8*23\r",
      "\r",
      "< OK\r",
      "\r",
      "> AT@RECE\r",
      "\r",
      "< OK\r",
      "\r",
      "< FULL\r",
      "\r",
      "> AT@RECN\r",
      "\r",
      "< " + symbols + "OK\r",
      "\r",
      "> ATDE8**\r",
      "   checksum\r",
      "< OK\r",
      "\r",
      "> AT@RECE\r",
      "\r",
      "< OK\r",
      "\r",
      "> AT@RECN\r",
      "\r",
      "< " + symbolsFromBytes(QByteArray::fromHex(checksumText(block))) + "OK\r",
      "\r",
      "> ATDE8*24\r",
  };
  QCOMPARE(lines.mid(2, first.size()), first);
  // The end stamp is the second-to-last element, since the last one is the empty piece after the
  // final newline.
  QVERIFY(QRegularExpression("^End of report " + stamp + "$").match(lines.at(lines.size() - 2)).hasMatch());
  QCOMPARE(lines.last(), QByteArray());

  // A write's report: the start line, then per command the command, its
  // answer, the confirmation rounds and the confirming answer twice.
  r.outcomes.clear();
  QVERIFY(r.remoteDriver.runUntil([&r] { return r.remote.keepAlivePausing(); }));
  // Reopens the same path as a write report. The first line then reads "Write report", so the read
  // report has been replaced.
  r.report.open(path, RemoteReport::Kind::Write, r.remote.fields());
  RemoteWrite write(r.remote, r.params, r.clock);
  r.watch(write);
  QVERIFY(write.start(chosen({4})));
  QVERIFY(r.runUntilFinished(write));
  const QByteArrayList w = fileOf(path).split('\n');
  QVERIFY(w.at(0).startsWith("Write report "));
  // The first AT@RECN gets a plain OK and the exchange repeats. Only the second AT@RECN gets BOK,
  // which the report records twice before ATDE621.
  const QByteArrayList command = {
      "START sequence\r", "\r", "> ATDE611\r", "\r", "< OK\r",  "\r", "> AT@RECE\r", "\r",
      "< OK\r",           "\r", "> AT@RECN\r", "\r", "< OK\r",  "\r", "> AT@RECE\r", "\r",
      "< OK\r",           "\r", "> AT@RECN\r", "\r", "< BOK\r", "\r", "< BOK\r",     "\r",
      "> ATDE621\r",
  };
  QCOMPARE(w.mid(2, command.size()), command);
}

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(TestRemoteTransfer)
#include "tst_remote_transfer.moc"
