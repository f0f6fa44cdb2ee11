// The local link engine against the simulated communicator in virtual
// time: identity, read and write of every module, acknowledgements and
// every fault with the message it gives and the state it leaves.

#include "app/CommLog.h"
#include "link/LocalLink.h"
#include "params/SettingsFile.h"
#include "sim/SimPort.h"
#include "support/EngineDriver.h"
#include "support/TestSupport.h"
#include "texts/LanguageTable.h"

#include <QDir>
#include <QTest>
#include <optional>

using namespace tolmaset;
using namespace tolmaset::test;

namespace {

// Some values away from the defaults in each module's block.
void changeParameters(ParameterSet &p) {
  p.setValue(u"Dial", 1);
  p.setText(u"Pass", QStringLiteral("4711"));
  p.setText(u"Tci1", QStringLiteral("0612"));
  p.setFlag(u"Chk1", true);
  p.setValue(u"Tim1", 10);
  p.setValue(u"Oio5", 2);
  p.setValue(u"Oti4", 5);
  p.setValue(u"Oot4", 1);
  p.setValue(u"Park", 3);
  p.setValue(u"Prol", 1);
  p.setText(u"Khg1", QStringLiteral("44"));
}

struct Rig {
  explicit Rig(Module m, bool wire = false, const QList<sim::SimFault> &faults = {})
      : device(std::make_shared<sim::SimCommunicator>(m)), port(sim::createSimPort(device, &clock)),
        log(home.file(QStringLiteral("LOG_comm_file.TXT"))), link(*port, clock, params, &log),
        driver(link, clock) {
    device->setWireTiming(wire);
    device->setFaults(faults);
    log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("test"));
    LocalLink::Callbacks cb;
    cb.message = [this](const LinkMessage &msg) { messages.append(msg.text(LanguageTable::english())); };
    cb.exchangeFinished = [this](const ExchangeOutcome &o) { outcome = o; };
    cb.identityReceived = [this] { ++identities; };
    cb.progress = [this](int v, bool) { progress.append(v); };
    link.setCallbacks(std::move(cb));
  }
  // One callback replaced, the others kept.
  void setCallback(auto LocalLink::Callbacks::*which, auto callback) {
    LocalLink::Callbacks cb = link.callbacks();
    cb.*which = std::move(callback);
    link.setCallbacks(std::move(cb));
  }

  // Start-up with the first information tick at once; true once identified.
  bool identify() {
    link.start(0);
    return driver.runUntil([this] { return identities > 0; }, 5'000'000);
  }
  bool finish(qint64 limitUs = 20'000'000) {
    return driver.runUntil([this] { return outcome.has_value(); }, limitUs);
  }
  QByteArray logText() {
    log.StopLog(CommLog::StopVariant::Menu);
    return readFile(log.path());
  }

  TempHome home;
  VirtualClock clock;
  std::shared_ptr<sim::SimCommunicator> device;
  std::unique_ptr<BytePort> port;
  ParameterSet params;
  CommLog log;
  LocalLink link;
  EngineDriver driver;
  QStringList messages;
  std::optional<ExchangeOutcome> outcome;
  int identities = 0;
  QList<int> progress;
};

sim::SimFault fault(const char *text) {
  sim::SimFault f;
  const bool ok = sim::parseFault(QString::fromLatin1(text), f);
  Q_ASSERT(ok);
  return f;
}

QString english(int key) {
  return LanguageTable::english().message(key);
}

int backupCount(const Rig &r) {
  return QDir(r.home.file(QStringLiteral("backups")))
      .entryList({QStringLiteral("*.DOR")}, QDir::Files)
      .size();
}

} // namespace

class TestExchange : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void identifiesAndEnablesCommands();
  void silentCommunicatorNeverTimesOut();
  void identityNeedsExactlyThirteenBytes_data();
  void identityNeedsExactlyThirteenBytes();
  void unpluggedDisablesThenClears();
  void reads_data();
  void reads();
  void writes_data();
  void writes();
  void readInPiecesAdvancesProgress();
  void clearFlagsZeroTheFrameBytes();
  void writeKeepsResetsAndServiceHours_data();
  void writeKeepsResetsAndServiceHours();
  void defaultValueWritesFactoryDefaults();
  void unstorableTextIsRefusedBeforeSending();
  void faults_data();
  void faults();
  void earlyZIsAFailedWrite();
  void timeoutIsTwoHundredTicks();
  void commandsRefusedWhileBusy();
  void suspendHandsThePortOver();
  void diriruOpensOncePerAttachment();
};

void TestExchange::identifiesAndEnablesCommands() {
  Rig r(Module::Alarm);
  QVERIFY(r.identify());
  const IdentityValues &id = r.link.identity();
  QCOMPARE(id.ModuleType, Module::Alarm);
  QCOMPARE(id.VersionText, QStringLiteral("3.8"));
  QCOMPARE(id.SerialNumberText, QStringLiteral("00258"));
  QVERIFY(id.NewFirmware);
  QCOMPARE(r.link.communicatorMenuCaptionKey(), 8);
  QVERIFY(!r.link.link().LinkPort()); // released after every identity reply
  QVERIFY(!r.link.commands().readParameters);

  // The next tick shows the values, enables the commands and logs them once.
  r.driver.runFor(1'200'000);
  QVERIFY(r.link.commands().readParameters && r.link.commands().writeParameters);
  QCOMPARE(r.link.link().LinkStatusText(), QStringLiteral("OK-Alarm"));
  QCOMPARE(r.params.held().serial, QStringLiteral("00258"));
  r.driver.runFor(3'000'000);
  QVERIFY(r.identities >= 3);
  QVERIFY(r.messages.isEmpty());
  const QByteArray log = r.logText();
  QVERIFY(log.contains(
      ">>> Alarm connect <<<\r\n\r\nConnect to: Alarm\r\nSerial number: 00258\r\nVersion: 3.8\r\n"));
  QCOMPARE(log.count("Connect to: Alarm"), 1);
  QCOMPARE(log.count(">>> Alarm connect <<<"), 1);
}

void TestExchange::silentCommunicatorNeverTimesOut() {
  Rig r(Module::Alarm, false, {fault("silent")});
  r.link.start(0);
  r.driver.runFor(15'000'000);
  QCOMPARE(r.identities, 0);
  QVERIFY(r.messages.isEmpty()); // each tick's query restarts the 3.2 s count
  QVERIFY(!r.outcome);
  QVERIFY(r.link.link().LinkConnected());
  QVERIFY(!r.link.commands().readParameters);
  QCOMPARE(r.link.identity().ModuleType, Module::None);
}

void TestExchange::identityNeedsExactlyThirteenBytes_data() {
  QTest::addColumn<QString>("faultText");
  QTest::newRow("12 bytes") << "cut:12@identity";
  QTest::newRow("14 bytes") << "extra:1@identity";
}

void TestExchange::identityNeedsExactlyThirteenBytes() {
  QFETCH(QString, faultText);
  sim::SimFault f;
  QVERIFY(sim::parseFault(faultText, f));
  Rig r(Module::Alarm, false, {f});
  r.link.start(0);
  r.driver.runFor(5'000'000);
  QCOMPARE(r.identities, 0);
  QCOMPARE(r.link.identity().ModuleType, Module::None);
  QVERIFY(r.messages.isEmpty());
  // Stale bytes are drained by the next query: a good reply then counts.
  r.device->setFaults({});
  r.driver.runFor(1'200'000);
  QCOMPARE(r.identities, 1);
}

void TestExchange::unpluggedDisablesThenClears() {
  Rig r(Module::Option);
  QVERIFY(r.identify());
  r.driver.runFor(1'200'000);
  QVERIFY(r.link.commands().readParameters);
  QCOMPARE(r.link.communicatorMenuCaptionKey(), 51);
  r.device->setFaults({fault("unplug:13@identity")});
  // Unplugged right after a complete reply: the tick that finds the
  // interface gone disables the commands; the identity values go on the
  // tick after, when no fresh reply came.
  QVERIFY(r.driver.runUntil([&] { return !r.link.link().LinkConnected(); }, 5'000'000));
  QVERIFY(!r.link.commands().readParameters);
  QCOMPARE(r.link.link().LinkStatusText(), QStringLiteral("------------"));
  QCOMPARE(r.link.identity().ModuleType, Module::Option);
  r.driver.runFor(1'130'000);
  QCOMPARE(r.link.identity().ModuleType, Module::None);
  QVERIFY(r.link.identity().SerialNumberText.isEmpty());
  QCOMPARE(r.link.communicatorMenuCaptionKey(), 8);
  QVERIFY(r.messages.isEmpty()); // a missing interface is never a message
}

void TestExchange::reads_data() {
  QTest::addColumn<Module>("module");
  QTest::newRow("alarm") << Module::Alarm;
  QTest::newRow("option") << Module::Option;
  QTest::newRow("switch") << Module::Switch;
}

void TestExchange::reads() {
  QFETCH(Module, module);
  Rig r(module);
  ParameterSet stored;
  changeParameters(stored);
  r.device->loadParameters(stored);
  QVERIFY(r.identify());

  ParameterSet expected = r.params;
  QVERIFY(readBlock(module, r.device->block(), expected) == BlockError::None);
  QVERIFY(expected != r.params); // the read has something to change

  QVERIFY(r.link.readParameters());
  QVERIFY(r.link.busy());
  QVERIFY(!r.link.commands().readParameters);
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
  QCOMPARE(r.outcome->kind, ExchangeKind::Read);
  QVERIFY(r.params == expected);
  QVERIFY(r.messages.isEmpty());
  QVERIFY(!r.link.busy());
  QVERIFY(r.link.commands().readParameters);
  QCOMPARE(r.progress.last(), 1);
  QVERIFY(r.progress.contains(ProgressDone));
  QVERIFY(r.outcome->backupPath.endsWith(QStringLiteral("_00258_%1_read.DOR").arg(moduleName(module))));
  ParameterSet backedUp;
  QVERIFY(ReadSettingsFile(r.outcome->backupPath, backedUp));
  QCOMPARE(encodeSettings(backedUp), encodeSettings(r.params));
  if (module == Module::Alarm)
    QVERIFY(r.link.indicator() != ServiceIndicator::Neutral);

  const QByteArray log = r.logText();
  const QByteArray readLine =
      module == Module::Switch ? "R+P - SwitchBoard" : "R+P - " + moduleName(module).toLatin1();
  QVERIFY(log.contains(">>> Read parameters <<<\r\n" + readLine + "\r\n" + r.device->block() + "\r\n"));
}

void TestExchange::writes_data() {
  QTest::addColumn<Module>("module");
  QTest::addColumn<QByteArray>("command");
  QTest::newRow("alarm") << Module::Alarm << QByteArray("PZ");
  QTest::newRow("option") << Module::Option << QByteArray("PO");
  QTest::newRow("switch") << Module::Switch << QByteArray("PS");
}

void TestExchange::writes() {
  QFETCH(Module, module);
  QFETCH(QByteArray, command);
  Rig r(module);
  QVERIFY(r.identify());
  r.driver.runFor(1'200'000); // the information tick shows the identity values
  changeParameters(r.params);
  const ParameterSet before = r.params;
  QVERIFY(r.link.writeParameters());
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
  QCOMPARE(r.outcome->kind, ExchangeKind::Write);
  QCOMPARE(r.link.exchange().Command.toLatin1(), command);
  QCOMPARE(r.device->completedWrites(), 1);
  QCOMPARE(r.device->lastFrame(), buildFrameBytes(module, r.params));
  QVERIFY(r.params == before);
  QVERIFY(r.messages.isEmpty());
  QVERIFY(QFileInfo::exists(r.outcome->backupPath));
  QVERIFY(r.outcome->backupPath.endsWith(QStringLiteral("_write.DOR")));

  const int n = frameLength(module);
  const QByteArray log = r.logText();
  int dLines = 0;
  for (const QByteArray &line : log.split('\n'))
    dLines += line == "D\r";
  QCOMPARE(dLines, n - 1);
  QString trace;
  TxFrame f;
  if (module == Module::Alarm)
    BuildAlarmFrame(r.params, f);
  else if (module == Module::Option)
    BuildOptionFrame(r.params, f);
  else
    BuildSwitchFrame(r.params, f);
  for (int i = 1; i <= n; ++i)
    trace += QLatin1Char('-') + QString::number(f[i]);
  QCOMPARE(r.link.exchange().TxTrace, trace);
  QVERIFY(log.contains("D\r\nZ\r\n" + trace.toLatin1() + "\r\n"));
}

void TestExchange::readInPiecesAdvancesProgress() {
  Rig r(Module::Alarm, true); // 1.04 ms per byte: the block arrives over 267 ms
  QVERIFY(r.identify());
  r.progress.clear();
  QVERIFY(r.link.readParameters());
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
  // One step of 50 per 16 ms tick while the block is still arriving.
  QVERIFY(r.progress.contains(51));
  QVERIFY(r.progress.contains(101));
  QVERIFY(r.progress.indexOf(ProgressMax) > r.progress.indexOf(101));
}

void TestExchange::clearFlagsZeroTheFrameBytes() {
  for (int flags : {int(ClearServiceTime), int(ClearResets)}) {
    Rig r(Module::Alarm);
    QVERIFY(r.identify());
    r.driver.runFor(1'200'000);
    QVERIFY(!r.params.held().serviceHours.isEmpty());
    QVERIFY(flags == ClearServiceTime ? r.link.deleteServiceTime() : r.link.deleteResets());
    QVERIFY(r.finish());
    QVERIFY(r.outcome->ok());
    const QByteArray frame = r.device->lastFrame();
    const int first = flags == ClearServiceTime ? 11 : 13; // bytes 12,13 or 14,15
    QCOMPARE(int(frame.at(first)), 0);
    QCOMPARE(int(frame.at(first + 1)), 0);
    const QByteArray other = frame.mid(flags == ClearServiceTime ? 13 : 11, 2);
    QVERIFY(other != QByteArray(2, '\0')); // the other value still goes out as it was
  }
}

Q_DECLARE_METATYPE(sim::IdentityLayout)

namespace {
// Last and pre-last call numbers as a communicator records them; 0xD5 holds
// a nibble that no text shows, so only the bytes themselves keep it.
const QByteArray deviceCalls = QByteArray::fromHex("1a32cbd5f9ffffff21f3ffffffffffff");

void setCalls(sim::SimCommunicator &d, const QByteArray &calls) {
  QByteArray memory = d.memory();
  memory.replace(AlarmCallNumbers.first - 1, calls.size(), calls);
  d.setMemory(memory);
}

QByteArray callsOf(const sim::SimCommunicator &d) {
  return d.memory().mid(AlarmCallNumbers.first - 1, AlarmCallNumbers.count);
}
} // namespace

// The identity reply carries either the resets and service hours or the
// start counter, never the last call numbers. A write sends what the
// communicator last reported of these for the connected serial number
// (reading the block first when something is unknown), never the blanks a
// window that has not read the block shows.
void TestExchange::writeKeepsResetsAndServiceHours_data() {
  QTest::addColumn<sim::IdentityLayout>("layout");
  QTest::addColumn<int>("flags");
  QTest::addColumn<QString>("faultText");
  QTest::addColumn<bool>("readBefore");  // the block was read before the write
  QTest::addColumn<bool>("otherSerial"); // a second device answers after the first was read
  QTest::addColumn<bool>("readsFirst");
  QTest::addColumn<int>("resets");
  QTest::addColumn<int>("hours");
  using L = sim::IdentityLayout;
  const int both = ClearResets | ClearServiceTime;
  QTest::newRow("service reply") << L::Service << 0 << "" << false << false << true << 261 << 51;
  QTest::newRow("block read before") << L::Service << 0 << "" << true << false << false << 261 << 51;
  QTest::newRow("counter reply") << L::Counter << 0 << "" << false << false << true << 261 << 51;
  QTest::newRow("counter, clear resets")
      << L::Counter << int(ClearResets) << "" << false << false << true << 0 << 51;
  QTest::newRow("counter, clear hours")
      << L::Counter << int(ClearServiceTime) << "" << false << false << true << 261 << 0;
  QTest::newRow("counter, clear both") << L::Counter << both << "" << false << false << true << 0 << 0;
  QTest::newRow("counter, block read before") << L::Counter << 0 << "" << true << false << false << 261 << 51;
  QTest::newRow("alternating replies") << L::Alternate << 0 << "" << false << false << true << 261 << 51;
  QTest::newRow("another serial") << L::Counter << 0 << "" << false << true << true << 7 << 9;
  QTest::newRow("block not read") << L::Counter << 0 << "silent@read" << false << false << true << 261 << 51;
}

void TestExchange::writeKeepsResetsAndServiceHours() {
  QFETCH(sim::IdentityLayout, layout);
  QFETCH(int, flags);
  QFETCH(QString, faultText);
  QFETCH(bool, readBefore);
  QFETCH(bool, otherSerial);
  QFETCH(bool, readsFirst);
  QFETCH(int, resets);
  QFETCH(int, hours);
  Rig r(Module::Alarm);
  setCalls(*r.device, deviceCalls);
  r.device->setIdentityLayout(otherSerial ? sim::IdentityLayout::Service : layout);
  QVERIFY(r.identify());
  r.driver.runFor(3'500'000); // several ticks: an alternating device has sent both layouts
  if (readBefore || otherSerial) {
    QVERIFY(r.link.readParameters());
    QVERIFY(r.finish());
    QVERIFY(r.outcome->ok());
    r.outcome.reset();
  }
  QByteArray calls = deviceCalls;
  if (otherSerial) {
    sim::SimIdentity id = r.device->identity();
    id.serial = 777;
    id.resets = 7;
    id.serviceHours = 9;
    r.device->setIdentity(id);
    r.device->setIdentityLayout(layout);
    calls = QByteArray::fromHex("f4ffffffffffffff5affffffffffffff");
    setCalls(*r.device, calls);
    QVERIFY(r.driver.runUntil([&] { return r.link.identity().SerialNumberText == QLatin1String("00777"); }));
    r.driver.runFor(1'200'000);
  }
  if (layout != sim::IdentityLayout::Service) // what the window shows follows the last reply
    QVERIFY(r.driver.runUntil([&] { return r.params.held().resets.isEmpty(); }));
  const HeldValues shown = r.params.held();
  const sim::SimIdentity before = r.device->identity();
  if (!faultText.isEmpty()) {
    sim::SimFault f;
    QVERIFY(sim::parseFault(faultText, f));
    r.device->setFaults({f});
  }
  QVERIFY(r.link.writeParameters(flags));
  QVERIFY(r.finish());
  QCOMPARE(r.outcome->kind, ExchangeKind::Write);
  const QByteArray log = r.logText();
  QCOMPARE(log.contains(">>> Write parameters <<<\r\nR+P - Alarm\r\n"), readsFirst);
  QCOMPARE(r.params.held().lastCall, shown.lastCall); // the block read first changes nothing shown
  QCOMPARE(r.params.held().prelastCall, shown.prelastCall);
  if (!faultText.isEmpty()) {
    QCOMPARE(r.outcome->result, ExchangeOutcome::Result::TimedOut);
    QCOMPARE(r.messages, QStringList{english(9)});
    QCOMPARE(r.device->completedWrites(), 0); // nothing written without the values
    QVERIFY(r.device->identity() == before);
    return;
  }
  QVERIFY(r.outcome->ok());
  QCOMPARE(r.device->completedWrites(), 1);
  QCOMPARE(r.device->identity().resets, resets);
  QCOMPARE(r.device->identity().serviceHours, hours);
  QCOMPARE(callsOf(*r.device).toHex(), calls.toHex());
  QVERIFY(log.contains("W+P - Alarm\r\nD\r\n"));

  // A second write needs no read: the values are known now.
  r.outcome.reset();
  r.log.StartLog(CommLog::StartVariant::Menu, QStringLiteral("test"));
  QVERIFY(r.link.writeParameters());
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
  QVERIFY(!r.logText().contains("R+P - Alarm"));
  QCOMPARE(r.device->identity().resets, resets);
  QCOMPARE(r.device->identity().serviceHours, hours);
  QCOMPARE(callsOf(*r.device).toHex(), calls.toHex());
}

void TestExchange::defaultValueWritesFactoryDefaults() {
  Rig r(Module::Switch);
  changeParameters(r.params);
  QVERIFY(r.identify());
  QVERIFY(r.link.defaultValue());
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
  ParameterSet defaults;
  QCOMPARE(r.device->lastFrame(), buildFrameBytes(Module::Switch, defaults));
  QCOMPARE(encodeSettings(r.params), encodeSettings(defaults));
}

void TestExchange::unstorableTextIsRefusedBeforeSending() {
  Rig r(Module::Alarm);
  QVERIFY(r.identify());
  const QByteArray memory = r.device->memory();
  r.params.setText(u"Khg1", QStringLiteral("D5")); // as a switchboard reads it; no packed pair holds D
  QVERIFY(!r.link.writeParameters());
  QCOMPARE(r.messages.size(), 1);
  QVERIFY2(r.messages[0].startsWith(QStringLiteral("Khg1: 'D5' cannot be stored in the Alarm module")),
           qPrintable(r.messages[0]));
  QVERIFY(!r.link.busy());
  r.driver.runFor(3'000'000);
  QCOMPARE(r.device->completedWrites(), 0);
  QCOMPARE(r.device->memory(), memory);

  // Changed while the write waits for its first byte: the frame is built then, and refused.
  r.params.setText(u"Khg1", QStringLiteral("44"));
  QVERIFY(r.link.writeParameters());
  r.params.setText(u"Khg1", QStringLiteral("-5"));
  QVERIFY(r.finish());
  QCOMPARE(r.outcome->result, ExchangeOutcome::Result::Refused);
  QCOMPARE(r.messages.size(), 2);
  QVERIFY(r.messages[1].startsWith(QStringLiteral("Khg1: '-5'")));
  QCOMPARE(r.device->completedWrites(), 0);
  QCOMPARE(r.device->memory(), memory);
}

using Result = ExchangeOutcome::Result;
Q_DECLARE_METATYPE(Result)

void TestExchange::faults_data() {
  QTest::addColumn<Module>("module");
  QTest::addColumn<bool>("write");
  QTest::addColumn<QString>("faultText");
  QTest::addColumn<Result>("result");
  QTest::addColumn<QString>("message");
  const QString timeout = english(9);
  const QString errorE = english(53) + QStringLiteral("  ...E");
  QTest::newRow("read silent") << Module::Alarm << false << "silent@read" << Result::TimedOut << timeout;
  QTest::newRow("read cut short") << Module::Alarm << false << "cut:200@read" << Result::TimedOut << timeout;
  QTest::newRow("read extra bytes") << Module::Option << false << "extra:1@read" << Result::TimedOut
                                    << timeout;
  QTest::newRow("read byte dropped") << Module::Switch << false << "drop:3@read" << Result::TimedOut
                                     << timeout;
  QTest::newRow("read byte doubled") << Module::Alarm << false << "dup:5@read" << Result::TimedOut << timeout;
  QTest::newRow("read check byte") << Module::Alarm << false << "badcheck@read" << Result::BlockFailed
                                   << english(49) + QStringLiteral("\r\n") + english(50);
  QTest::newRow("read check byte corrupted")
      << Module::Option << false << "corrupt:16@read" << Result::BlockFailed
      << QStringLiteral("Internal memory error!");
  QTest::newRow("read unplugged") << Module::Alarm << false << "unplug:100@read" << Result::LinkLost
                                  << timeout;
  QTest::newRow("write E first") << Module::Alarm << true << "error:1@write" << Result::ErrorAck << errorE;
  QTest::newRow("write E last") << Module::Option << true << "error:23@write" << Result::ErrorAck << errorE;
  QTest::newRow("write silent") << Module::Switch << true << "silent@write" << Result::TimedOut << timeout;
  QTest::newRow("write ack lost") << Module::Alarm << true << "drop:17@write" << Result::TimedOut << timeout;
  QTest::newRow("write ack corrupted")
      << Module::Alarm << true << "corrupt:3@write" << Result::TimedOut << timeout;
  QTest::newRow("write ack doubled") << Module::Option << true << "dup:2@write" << Result::TimedOut
                                     << timeout;
  QTest::newRow("write cut short") << Module::Alarm << true << "cut:100@write" << Result::TimedOut << timeout;
  QTest::newRow("write unplugged") << Module::Alarm << true << "unplug:40@write" << Result::LinkLost
                                   << timeout;
}

void TestExchange::faults() {
  QFETCH(Module, module);
  QFETCH(bool, write);
  QFETCH(QString, faultText);
  QFETCH(Result, result);
  QFETCH(QString, message);
  Rig r(module);
  ParameterSet stored;
  changeParameters(stored);
  r.device->loadParameters(stored);
  QVERIFY(r.identify());
  r.driver.runFor(1'200'000);
  sim::SimFault f;
  QVERIFY(sim::parseFault(faultText, f));
  r.device->setFaults({f});
  const ParameterSet before = r.params;
  const int backupsBefore = backupCount(r);
  QVERIFY(write ? r.link.writeParameters() : r.link.readParameters());
  QVERIFY(r.finish());
  QCOMPARE(r.outcome->result, result);
  QVERIFY(!r.outcome->ok());
  QCOMPARE(r.messages, QStringList{message});
  QVERIFY(r.params == before); // a failed read changes nothing
  QCOMPARE(backupCount(r), backupsBefore);
  // Idle again, never left busy.
  QVERIFY(!r.link.busy());
  QVERIFY(!r.link.exchange().ExchangeActive);
  QVERIFY(r.link.commands().readParameters);
  QVERIFY(r.link.informationTimerRunning());
  QCOMPARE(r.progress.last(), 1);
  QVERIFY(!r.link.progressVisible());
}

// A communicator that says "Z" before the last frame byte took another frame
// than the one built: that write must not count as done.
void TestExchange::earlyZIsAFailedWrite() {
  Rig r(Module::Option);
  QVERIFY(r.identify());
  sim::SimCommunicator *dev = r.device.get();
  int received = 0;
  std::function<void(quint8)> frameByte = [&](quint8) {
    ++received;
    dev->beginReply(sim::SimExchange::Write);
    dev->reply(quint8(received == 10 ? 'Z' : 'D'));
    dev->endReply();
    if (received < 10)
      dev->expectNext(frameByte);
  };
  dev->setCommand('W', [&] {
    dev->expectNext([&](quint8 b) {
      if (b == 'P')
        dev->expectNext(frameByte);
    });
  });
  QVERIFY(r.link.writeParameters());
  QVERIFY(r.finish());
  QCOMPARE(received, 10);
  QCOMPARE(r.outcome->result, ExchangeOutcome::Result::Incomplete);
  QCOMPARE(r.messages, QStringList{english(53) + QStringLiteral("  ...Z")});
  QVERIFY(r.outcome->backupPath.isEmpty());
  QVERIFY(!r.link.busy());
}

void TestExchange::timeoutIsTwoHundredTicks() {
  Rig r(Module::Alarm);
  QVERIFY(r.identify());
  r.device->setFaults({fault("silent@read")});
  QVERIFY(r.link.readParameters());
  qint64 shownAt = -1;
  r.setCallback(&LocalLink::Callbacks::message, [&](const LinkMessage &) { shownAt = r.clock.nowUs(); });
  qint64 requestAt = -1;
  QVERIFY(r.driver.runUntil([&] { return r.link.exchange().ExchangeActive; }));
  requestAt = r.clock.nowUs();
  QVERIFY(r.finish());
  QVERIFY(requestAt >= 1'005'000); // BeginExchange waits 201 + 804 ms first
  QCOMPARE(shownAt - requestAt, ExchangeTimeoutUs);
}

void TestExchange::commandsRefusedWhileBusy() {
  Rig r(Module::Alarm);
  QVERIFY(!r.link.readParameters()); // nothing identified yet
  QVERIFY(r.identify());
  QVERIFY(r.link.writeParameters());
  QVERIFY(!r.link.readParameters());
  QVERIFY(!r.link.defaultValue());
  QVERIFY(r.finish());
  QCOMPARE(r.device->completedWrites(), 1);
  // No identity query interleaves with the write.
  QCOMPARE(r.identities, 1);

  // A command given while an information tick is opening the link: the
  // tick gives way, and no tick runs until the exchange has ended.
  QVERIFY(r.driver.runUntil([&] { return !r.link.informationTimerRunning(); }, 2'000'000));
  r.outcome.reset();
  QVERIFY(r.link.readParameters());
  bool tickWhileBusy = false;
  r.setCallback(&LocalLink::Callbacks::informationTick,
                [&] { tickWhileBusy = tickWhileBusy || r.link.busy(); });
  QVERIFY(r.driver.runUntil([&] { return r.outcome.has_value() || r.link.informationTimerRunning(); }));
  QVERIFY(r.outcome && r.outcome->ok());
  QVERIFY(!tickWhileBusy);
  QCOMPARE(r.identities, 1);
}

// Another engine (firmware upgrade) drives the port meanwhile: no tick, no
// query and no command until resume().
void TestExchange::suspendHandsThePortOver() {
  Rig r(Module::Alarm);
  QVERIFY(r.identify());
  QVERIFY(r.driver.runUntil([&] { return !r.link.informationTimerRunning(); }, 2'000'000));
  r.link.suspend(); // half-way through a tick's open
  r.driver.runFor(5'000'000);
  QCOMPARE(r.identities, 1);
  QVERIFY(!r.link.informationTimerRunning());
  QVERIFY(!r.link.readParameters());
  r.link.resume(0);
  r.driver.runFor(100'000);
  QCOMPARE(r.identities, 2);
  QVERIFY(r.link.readParameters());
  QVERIFY(r.finish());
  QVERIFY(r.outcome->ok());
}

// A Diriru module opens its dialog once per attachment. The information
// tick goes on meanwhile, so a closed dialog does not open again while the
// module stays, and an unplugged module is noticed like any other.
void TestExchange::diriruOpensOncePerAttachment() {
  Rig r(Module::Diriru);
  int opened = 0;
  r.setCallback(&LocalLink::Callbacks::diriru, [&] { ++opened; });
  QVERIFY(r.identify());
  QVERIFY(r.driver.runUntil([&] { return opened == 1; }, 2'000'000));
  const CommandStates &c = r.link.commands();
  QVERIFY(c.diriruVisible);
  QVERIFY(!c.communicator && !c.help && !c.file && !c.option && !c.remote && !c.firmwareUpgrade);
  QVERIFY(!c.readParameters && !c.writeParameters && !c.defaultValue);
  QVERIFY(r.link.informationTimerRunning());
  const int asked = r.identities;
  r.driver.runFor(5'000'000);
  QVERIFY(r.identities >= asked + 4); // still asking who is there
  QCOMPARE(opened, 1);

  // The dialog holds the port for longer than any tick, then closes.
  r.link.suspend();
  r.driver.runFor(20'000'000);
  r.link.resume();
  r.link.diriruClosed();
  QCOMPARE(r.link.identity().ModuleType, Module::None);
  QVERIFY(r.link.informationTimerRunning());
  QVERIFY(r.driver.runUntil([&] { return r.link.identity().ModuleType == Module::Diriru; }, 3'000'000));
  r.driver.runFor(5'000'000);
  QVERIFY(r.link.commands().diriruVisible);
  QCOMPARE(opened, 1);

  // Unplugged: the menus come back; plugged in again: the dialog opens again.
  r.device->setFaults({fault("unplug:13@identity")});
  QVERIFY(r.driver.runUntil(
      [&] { return r.link.identity().ModuleType == Module::None && !r.link.commands().diriruVisible; },
      10'000'000));
  QVERIFY(r.link.commands().communicator && r.link.commands().file);
  r.driver.runFor(3'000'000);
  r.device->setFaults({});
  r.device->replug();
  QVERIFY(r.driver.runUntil([&] { return opened == 2; }, 10'000'000));
  const QByteArray log = r.logText();
  QVERIFY(log.contains(">>> Diriru connect <<<\r\n\r\nConnect to: Diriru\r\n"));
}

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
