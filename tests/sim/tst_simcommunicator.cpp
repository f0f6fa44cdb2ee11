// The simulated communicator in virtual time: its answers to every command,
// its wire timing and each of its faults.

#include "link/Blocks.h"
#include "params/ParameterSet.h"
#include "sim/SimCommunicator.h"

#include <QTest>

using namespace tolmaset;
using namespace tolmaset::sim;

Q_DECLARE_METATYPE(tolmaset::Module)

namespace {

constexpr qint64 Later = 1000000000; // far beyond any reply

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values)
    b.append(char(v));
  return b;
}

// Writes the bytes at time t and returns everything the device answers.
QByteArray ask(SimCommunicator &d, const QByteArray &request, qint64 t = 0) {
  for (char c : request)
    d.hostWrite(quint8(c), t);
  return d.takeDue(Later);
}

// A write as the program runs it: "W","P", then each frame byte only after
// the previous acknowledgement. Returns the acknowledgements.
QByteArray writeFrame(SimCommunicator &d, const QByteArray &frame) {
  QByteArray acks = ask(d, "WP");
  for (char c : frame) {
    const QByteArray a = ask(d, QByteArray(1, c));
    acks += a;
    if (a != "D")
      break;
  }
  return acks;
}

ParameterSet changedParameters() {
  ParameterSet p;
  p.setValue(u"Dial", 1);
  p.setText(u"Khg1", QStringLiteral("44"));
  p.setText(u"Tci1", QStringLiteral("0612"));
  p.setFlag(u"Chk1", true);
  p.setValue(u"Park", 3);
  p.setValue(u"Pard", 2);
  p.setValue(u"Oio5", 7);
  {
    HeldValues held = p.held();
    held.resets = QStringLiteral("0");
    held.serviceHours = QStringLiteral("30");
    p.setHeld(held);
  }
  return p;
}

SimFault fault(const char *text) {
  SimFault f;
  QString why;
  if (!parseFault(QString::fromLatin1(text), f, &why))
    qFatal("bad fault in test: %s", qPrintable(why));
  return f;
}

} // namespace

class TestSimCommunicator : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void identityLayouts();
  void identityTagPerModule_data();
  void identityTagPerModule();
  void readAnswersFactoryBlock_data();
  void readAnswersFactoryBlock();
  void writeAcknowledgesAndKeepsFrame_data();
  void writeAcknowledgesAndKeepsFrame();
  void writeCarriesServiceHoursAndResets();
  void unfinishedCommands();
  void diriruAnswersOnlyIdentity();
  void wireTiming();
  void replyFaults_data();
  void replyFaults();
  void errorFaultDropsWrite();
  void writeAckFaults();
  void unplug_data();
  void unplug();
  void firmwareLoader_data();
  void firmwareLoader();
  void keptState();
  void parseFaults_data();
  void parseFaults();
};

void TestSimCommunicator::identityLayouts() {
  SimCommunicator d(Module::Alarm);
  SimIdentity id;
  id.version = 38;
  id.resets = 261;
  id.serviceHours = 51;
  id.serial = 258;
  id.counter = 0x030201;
  d.setIdentity(id);
  const QByteArray service = bytes({'V', 38, 'I', 5, 'J', 1, 'H', 3, 'D', 2, 'C', 1, 2});
  const QByteArray counter = bytes({'V', 38, 'S', 1, 'T', 2, 'U', 3, 'H', 3, 'C', 1, 2});
  // The default carries resets and service hours, every time.
  QCOMPARE(ask(d, "V"), service);
  QCOMPARE(ask(d, "V"), service);
  d.setIdentityLayout(IdentityLayout::Counter);
  QCOMPARE(ask(d, "V"), counter);
  QCOMPARE(ask(d, "V"), counter);
  // Alternating starts with resets and service hours.
  d.setIdentityLayout(IdentityLayout::Alternate);
  QCOMPARE(ask(d, "V"), service);
  QCOMPARE(ask(d, "V"), counter);
  QCOMPARE(ask(d, "V"), service);
}

void TestSimCommunicator::identityTagPerModule_data() {
  QTest::addColumn<Module>("module");
  QTest::addColumn<char>("tag");
  QTest::newRow("Alarm") << Module::Alarm << 'V';
  QTest::newRow("Option") << Module::Option << 'B';
  QTest::newRow("Switch") << Module::Switch << 'Z';
  QTest::newRow("Diriru") << Module::Diriru << 'L';
}

void TestSimCommunicator::identityTagPerModule() {
  QFETCH(Module, module);
  QFETCH(char, tag);
  SimCommunicator d(module);
  const QByteArray r = ask(d, "V");
  QCOMPARE(r.size(), 13);
  QCOMPARE(r.at(0), tag);
  QCOMPARE(r.at(10), 'C');
}

void TestSimCommunicator::readAnswersFactoryBlock_data() {
  // A parameter the module's block holds, and the value changedParameters() gives it.
  QTest::addColumn<Module>("module");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("changed");
  QTest::newRow("Alarm") << Module::Alarm << "Park" << 3;
  QTest::newRow("Option") << Module::Option << "Oio5" << 7;
  QTest::newRow("Switch") << Module::Switch << "Pard" << 2;
}

void TestSimCommunicator::readAnswersFactoryBlock() {
  QFETCH(Module, module);
  SimCommunicator d(module);
  const QByteArray block = ask(d, "RP");
  QCOMPARE(block.size(), blockLength(module));
  QByteArray expected = buildFrameBytes(module, ParameterSet());
  if (module == Module::Alarm) {
    expected.append('\0'); // byte 256 is never written
    // The device reports its own service hours, resets, firmware and serial.
    const SimIdentity id = d.identity();
    expected[11] = char(id.serviceHours % 24);
    expected[12] = char(id.serviceHours / 24);
    expected[13] = char(id.resets >> 8);
    expected[14] = char(id.resets & 0xFF);
    expected[77] = char(id.version);
    expected[78] = char(id.serial >> 8);
    expected[79] = char(id.serial & 0xFF);
  }
  QCOMPARE(block, expected);
  if (module != Module::Switch)
    QCOMPARE(quint8(block.at(15)), quint8(85));
  // Decodes without complaint into the factory defaults.
  QFETCH(QString, key);
  ParameterSet p;
  p.setValue(key, 4);
  QCOMPARE(readBlock(module, block, p), BlockError::None);
  QCOMPARE(p.value(key), ParameterSet().value(key));
}

void TestSimCommunicator::writeAcknowledgesAndKeepsFrame_data() {
  readAnswersFactoryBlock_data();
}

void TestSimCommunicator::writeAcknowledgesAndKeepsFrame() {
  QFETCH(Module, module);
  SimCommunicator d(module);
  int changes = 0;
  d.setChangedHandler([&] { ++changes; });
  const QByteArray frame = buildFrameBytes(module, changedParameters());
  QVERIFY(frame != buildFrameBytes(module, ParameterSet()));

  const QByteArray acks = writeFrame(d, frame);
  QCOMPARE(acks, QByteArray(frame.size() - 1, 'D') + "Z");
  QCOMPARE(d.memory().left(frame.size()), frame);
  QCOMPARE(d.lastFrame(), frame);
  QCOMPARE(d.completedWrites(), 1);
  QCOMPARE(changes, 1);

  // Read back, the program gets what it wrote.
  QFETCH(QString, key);
  QFETCH(int, changed);
  ParameterSet back;
  QCOMPARE(readBlock(module, ask(d, "RP"), back), BlockError::None);
  QCOMPARE(back.value(key), changed);
}

void TestSimCommunicator::writeCarriesServiceHoursAndResets() {
  // Delete time of service call and Delete resets are writes whose frame
  // carries 0 in bytes 12..15; the device takes them as its new values.
  SimCommunicator d(Module::Alarm);
  ParameterSet p;
  {
    HeldValues held = p.held();
    held.serviceHours = QStringLiteral("0");
    held.resets = QStringLiteral("0");
    p.setHeld(held);
  }
  QCOMPARE(writeFrame(d, buildFrameBytes(Module::Alarm, p)).right(1), QByteArray("Z"));
  QCOMPARE(d.identity().serviceHours, 0);
  QCOMPARE(d.identity().resets, 0);
  QCOMPARE(ask(d, "V").mid(2, 8), bytes({'I', 0, 'J', 0, 'H', 0, 'D', 0}));

  {
    HeldValues held = p.held();
    held.serviceHours = QStringLiteral("50");
    held.resets = QStringLiteral("300");
    p.setHeld(held);
  }
  writeFrame(d, buildFrameBytes(Module::Alarm, p));
  QCOMPARE(d.identity().serviceHours, 50);
  QCOMPARE(d.identity().resets, 300);
  // Serial number and firmware stay the device's own whatever was written.
  const QByteArray block = ask(d, "RP");
  QCOMPARE(quint8(block.at(77)), quint8(38));
  QCOMPARE(quint8(block.at(78)) * 256 + quint8(block.at(79)), 258);
}

void TestSimCommunicator::unfinishedCommands() {
  SimCommunicator d(Module::Alarm);
  // "R" followed by another command: the other command runs.
  QCOMPARE(ask(d, "RV").size(), 13);
  // A write left after three frame bytes is forgotten once its next byte is
  // overdue; the following "V" is a command again, not frame byte 4.
  QCOMPARE(ask(d, "WP"), QByteArray());
  QCOMPARE(ask(d, "abc", 1000), QByteArray("DDD"));
  const qint64 late = 1000 + SimCommunicator::CommandTimeoutUs + 1;
  QCOMPARE(ask(d, "V", late).size(), 13);
  QCOMPARE(d.completedWrites(), 0);
  // Within the time-out the write goes on.
  QCOMPARE(ask(d, "WP", late), QByteArray());
  QCOMPARE(ask(d, "V", late + SimCommunicator::CommandTimeoutUs), QByteArray("D"));
}

void TestSimCommunicator::diriruAnswersOnlyIdentity() {
  SimCommunicator d(Module::Diriru);
  QVERIFY(d.memory().isEmpty());
  QCOMPARE(ask(d, "RP"), QByteArray());
  QCOMPARE(ask(d, "WPx"), QByteArray());
  QCOMPARE(ask(d, "V").size(), 13);
}

void TestSimCommunicator::wireTiming() {
  SimCommunicator d(Module::Alarm);
  d.setWireTiming(true);
  constexpr qint64 B = SimCommunicator::ByteTimeNs;
  const auto us = [](qint64 ns) { return (ns + 999) / 1000; };

  // "V" at t=0 reaches the device after one byte time; each reply byte is
  // readable one byte time after the previous one.
  d.resetLink(0);
  QVERIFY(d.hostWrite('V', 0));
  QCOMPARE(d.nextDueUs(), us(2 * B));
  QCOMPARE(d.takeDue(us(2 * B) - 1), QByteArray());
  QCOMPARE(d.takeDue(us(2 * B)), QByteArray("V"));
  QCOMPARE(d.takeDue(us(14 * B) - 1).size(), 11);
  QCOMPARE(d.takeDue(us(14 * B)).size(), 1);
  QCOMPARE(d.nextDueUs(), -1);

  // Bytes written at once queue on the wire: "P" arrives a byte time after
  // "R", so the 256-byte block is complete after 258 byte times.
  d.resetLink(0);
  d.hostWrite('R', 0);
  d.hostWrite('P', 0);
  QCOMPARE(d.nextDueUs(), us(3 * B));
  QCOMPARE(d.takeDue(us(258 * B) - 1).size(), 255);
  QCOMPARE(d.takeDue(us(258 * B)).size(), 1);

  // Without wire timing, replies are due at the time of the request.
  d.setWireTiming(false);
  d.resetLink(5000);
  d.hostWrite('V', 5000);
  QCOMPARE(d.nextDueUs(), 5000);
  QCOMPARE(d.takeDue(5000).size(), 13);
}

void TestSimCommunicator::replyFaults_data() {
  QTest::addColumn<QString>("faults");
  QTest::addColumn<Module>("module");
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<QByteArray>("expected"); // built from the clean reply below

  SimCommunicator clean(Module::Alarm);
  const QByteArray id = clean.identityReply(IdentityLayout::Service);
  const QByteArray block = clean.block();
  const QByteArray sw = SimCommunicator(Module::Switch).block();

  QTest::newRow("silent") << "silent" << Module::Alarm << QByteArray("V") << QByteArray();
  QTest::newRow("silent only in reads") << "silent@read" << Module::Alarm << QByteArray("V") << id;
  QTest::newRow("drop") << "drop:2" << Module::Alarm << QByteArray("V") << (id.left(1) + id.mid(2));
  QTest::newRow("drop limited to reads") << "drop:2@read" << Module::Alarm << QByteArray("V") << id;
  QTest::newRow("dup") << "dup:13@identity" << Module::Alarm << QByteArray("V") << (id + id.right(1));
  QByteArray corrupted = block;
  corrupted[99] = char(~corrupted[99]);
  QTest::newRow("corrupt") << "corrupt:100@read" << Module::Alarm << QByteArray("RP") << corrupted;
  QTest::newRow("cut") << "cut:100@read" << Module::Alarm << QByteArray("RP") << block.left(100);
  QTest::newRow("extra") << "extra:3@read" << Module::Alarm << QByteArray("RP")
                         << (block + QByteArray(3, '\0'));
  QByteArray badCheck = block;
  badCheck[15] = char(0);
  QTest::newRow("bad check byte") << "badcheck@read" << Module::Alarm << QByteArray("RP") << badCheck;
  badCheck[15] = char(84);
  QTest::newRow("check byte 84") << "badcheck:84" << Module::Alarm << QByteArray("RP") << badCheck;
  QTest::newRow("switch has no check byte") << "badcheck" << Module::Switch << QByteArray("RP") << sw;
  QTest::newRow("two faults") << "drop:1,drop:3" << Module::Alarm << QByteArray("V")
                              << (id.mid(1, 1) + id.mid(3));
}

void TestSimCommunicator::replyFaults() {
  QFETCH(QString, faults);
  QFETCH(Module, module);
  QFETCH(QByteArray, request);
  QFETCH(QByteArray, expected);
  SimCommunicator d(module);
  d.setIdentityLayout(IdentityLayout::Service);
  QList<SimFault> list;
  for (const QString &f : faults.split(u','))
    list.append(fault(f.toLatin1().constData()));
  d.setFaults(list);
  QCOMPARE(ask(d, request), expected);
}

void TestSimCommunicator::errorFaultDropsWrite() {
  SimCommunicator d(Module::Option);
  d.setFaults({fault("error:5")});
  const QByteArray before = d.memory();
  const QByteArray frame = buildFrameBytes(Module::Option, changedParameters());
  QCOMPARE(writeFrame(d, frame), QByteArray("DDDDE"));
  QCOMPARE(d.memory(), before);
  QCOMPARE(d.completedWrites(), 0);
  // The device is idle again at once.
  QCOMPARE(ask(d, "V").size(), 13);
}

void TestSimCommunicator::writeAckFaults() {
  // Write faults count acknowledgements: byte n answers frame byte n.
  SimCommunicator d(Module::Switch);
  const QByteArray frame = buildFrameBytes(Module::Switch, changedParameters());
  d.setFaults({fault("drop:3@write")});
  QByteArray acks = ask(d, "WP");
  for (char c : frame)
    acks += ask(d, QByteArray(1, c));
  QCOMPARE(acks, QByteArray("DDDDDDZ"));
  QCOMPARE(d.completedWrites(), 1);

  d.setFaults({fault("dup:8@write"), fault("extra:2@write")});
  QCOMPARE(writeFrame(d, frame), QByteArray("DDDDDDDZZ") + QByteArray(2, '\0'));
  d.setFaults({fault("corrupt:1@write")});
  QCOMPARE(writeFrame(d, frame), QByteArray(1, char(~'D')));
}

void TestSimCommunicator::unplug_data() {
  QTest::addColumn<bool>("wire");
  QTest::newRow("wire timing") << true;
  QTest::newRow("at once") << false;
}

void TestSimCommunicator::unplug() {
  QFETCH(bool, wire);
  SimCommunicator d(Module::Alarm);
  d.setWireTiming(wire);
  d.setFaults({fault("unplug:10@write")});
  d.resetLink(0);
  // Identity and reads are untouched by a write fault.
  d.hostWrite('V', 0);
  QCOMPARE(d.unplugAtUs(), -1);

  qint64 t = 100000;
  d.takeDue(t);
  d.hostWrite('W', t);
  d.hostWrite('P', t);
  QByteArray acks;
  for (int i = 0; i < 12; ++i) {
    QCOMPARE(d.hostWrite(quint8(i), t), i < 10);
    t += 10000;
    acks += d.takeDue(t);
  }
  // The tenth acknowledgement still went out, then the link dropped.
  QCOMPARE(acks, QByteArray(10, 'D'));
  QVERIFY(d.unplugAtUs() > 0);
  QVERIFY(d.isUnplugged(t));
  QVERIFY(!d.hostWrite('V', t));
  QCOMPARE(d.takeDue(Later), QByteArray());
  QCOMPARE(d.completedWrites(), 0);

  // Within one reply, nothing after the dropping byte goes out.
  SimCommunicator mid(Module::Alarm);
  mid.setWireTiming(wire);
  mid.setFaults({fault("unplug:2@identity")});
  QCOMPARE(ask(mid, "V").size(), 2);

  d.replug();
  d.resetLink(t);
  QVERIFY(!d.isUnplugged(t));
  QVERIFY(d.hostWrite('V', t));
  QCOMPARE(d.takeDue(Later).size(), 13);
}

void TestSimCommunicator::firmwareLoader_data() {
  QTest::addColumn<int>("version");
  QTest::addColumn<QByteArray>("entry");
  QTest::addColumn<bool>("enters");
  QTest::newRow("3.8 after F") << 38 << QByteArray("Fx") << true;
  QTest::newRow("3.8 without F") << 38 << QByteArray("x") << false;
  QTest::newRow("3.7 without F") << 37 << QByteArray("x") << true;
}

void TestSimCommunicator::firmwareLoader() {
  QFETCH(int, version);
  QFETCH(QByteArray, entry);
  QFETCH(bool, enters);
  SimCommunicator d(Module::Alarm);
  SimIdentity id;
  id.version = version;
  d.setIdentity(id);
  // Reply faults of the parameter exchanges leave the loader alone.
  d.setFaults({fault("drop:1")});
  QCOMPARE(ask(d, entry), QByteArray());
  // A pause longer than a command may take does not throw the device out
  // of its loader.
  const qint64 later = 2 * SimCommunicator::CommandTimeoutUs;
  QCOMPARE(ask(d, "w", later), enters ? QByteArray("Y") : QByteArray());
  if (!enters)
    return;
  const QByteArray frame = QByteArray::fromHex("0800a1b2c3ffffffffff");
  const QByteArray end = QByteArray::fromHex("55ffffffffffffffffff");
  QCOMPARE(ask(d, frame, later), QByteArray(9, 'O') + "K");
  QCOMPARE(ask(d, end, later), QByteArray(9, 'O') + "Z");
  QCOMPARE(d.loader().flash(), frame + end);
  QVERIFY(d.loader().finished());
  // Out of the loader, commands are commands again.
  QCOMPARE(ask(d, "V", later).size(), 12);
}

void TestSimCommunicator::keptState() {
  SimCommunicator d(Module::Switch);
  writeFrame(d, buildFrameBytes(Module::Switch, changedParameters()));
  SimIdentity id = d.identity();
  id.resets = 7;
  id.serviceHours = 99;
  d.setIdentity(id);

  SimCommunicator again(Module::Switch);
  QVERIFY(again.restoreState(d.saveState()));
  QCOMPARE(again.memory(), d.memory());
  QCOMPARE(again.identity().resets, 7);
  QCOMPARE(again.identity().serviceHours, 99);

  // Another module's state, or a damaged one, changes nothing.
  SimCommunicator option(Module::Option);
  const QByteArray before = option.saveState();
  QVERIFY(!option.restoreState(d.saveState()));
  QByteArray damaged = before;
  damaged.replace("memory=", "memory=00");
  QVERIFY(!option.restoreState(damaged));
  QCOMPARE(option.saveState(), before);
}

void TestSimCommunicator::parseFaults_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("n");
  QTest::addColumn<int>("on");
  using K = SimFault::Kind;
  using E = SimExchange;
  QTest::newRow("silent") << "silent" << true << int(K::Silent) << 0 << int(E::Any);
  QTest::newRow("error") << "error:12" << true << int(K::Error) << 12 << int(E::Any);
  QTest::newRow("scoped") << "DROP:3@Read" << true << int(K::Drop) << 3 << int(E::Read);
  QTest::newRow("badcheck default") << "badcheck" << true << int(K::BadCheck) << 0 << int(E::Any);
  QTest::newRow("cut to nothing") << "cut:0@identity" << true << int(K::Cut) << 0 << int(E::Identity);
  QTest::newRow("missing number") << "drop" << false << 0 << 0 << 0;
  QTest::newRow("number on silent") << "silent:3" << false << 0 << 0 << 0;
  QTest::newRow("zero index") << "drop:0" << false << 0 << 0 << 0;
  QTest::newRow("check byte range") << "badcheck:256" << false << 0 << 0 << 0;
  QTest::newRow("not a number") << "unplug:x" << false << 0 << 0 << 0;
  QTest::newRow("unknown fault") << "explode:1" << false << 0 << 0 << 0;
  QTest::newRow("unknown exchange") << "drop:1@firmware" << false << 0 << 0 << 0;
  QTest::newRow("error outside a write") << "error:1@read" << false << 0 << 0 << 0;
}

void TestSimCommunicator::parseFaults() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  SimFault f;
  QString why;
  QCOMPARE(parseFault(text, f, &why), ok);
  if (!ok) {
    QVERIFY(!why.isEmpty());
    return;
  }
  QFETCH(int, kind);
  QFETCH(int, n);
  QFETCH(int, on);
  QCOMPARE(int(f.kind), kind);
  QCOMPARE(f.n, n);
  QCOMPARE(int(f.on), on);
}

QTEST_GUILESS_MAIN(TestSimCommunicator)
#include "tst_simcommunicator.moc"
