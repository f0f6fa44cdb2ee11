// The in-process "sim:" port: device string parsing, virtual and real time, link
// loss, and one device shared by every port (and kept between runs).

#include "link/Blocks.h"
#include "params/ParameterSet.h"
#include "params/SettingsFile.h"
#include "sim/SimPort.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>

using namespace tolmaset;
using namespace tolmaset::sim;

namespace {

std::unique_ptr<BytePort> openPort(const QString &deviceString, Clock *clock) {
  auto port = createSimPort(deviceString, clock);
  if (port)
    port->open();
  return port;
}

void writeAll(BytePort &port, const QByteArray &bytes) {
  for (char c : bytes)
    QVERIFY(port.WriteByte(quint8(c)));
}

QByteArray readAll(BytePort &port) {
  QByteArray out;
  quint8 b = 0;
  while (port.ReadByte(b))
    out.append(char(b));
  return out;
}

// Runs virtual time from event to event until the port has nothing more to
// deliver; returns what arrived.
QByteArray drain(BytePort &port, VirtualClock &clock) {
  for (qint64 t = port.nextEventUs(); t >= 0; t = port.nextEventUs()) {
    clock.advanceToUs(t);
    port.poll();
  }
  return readAll(port);
}

// A write as the program runs it, one frame byte per acknowledgement.
QByteArray writeFrame(BytePort &port, VirtualClock &clock, const QByteArray &frame) {
  writeAll(port, "WP");
  QByteArray acks;
  for (char c : frame) {
    writeAll(port, QByteArray(1, c));
    const QByteArray a = drain(port, clock);
    acks += a;
    if (a != "D")
      break;
  }
  return acks;
}

} // namespace

class TestSimPort : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void init() { resetSimDevices(); }
  void cleanup() { resetSimDevices(); }
  void deviceStrings_data();
  void deviceStrings();
  void virtualTime();
  void handlerMayDestroyPort();
  void unplugged();
  void deviceSharedAndKept();
  void startState();
  void realTime();
};

void TestSimPort::deviceStrings_data() {
  QTest::addColumn<QString>("deviceString");
  QTest::addColumn<bool>("ok");
  QTest::newRow("module") << "alarm" << true;
  QTest::newRow("any case") << "Switch" << true;
  QTest::newRow("options") << "option?wire=1&identity=counter&serial=77&fault=drop:3@read,extra:1" << true;
  QTest::newRow("repeated fault") << "alarm?fault=silent@identity&fault=unplug:9" << true;
  QTest::newRow("no module") << "" << false;
  QTest::newRow("unknown module") << "modem" << false;
  QTest::newRow("unknown option") << "alarm?speed=2" << false;
  QTest::newRow("bad fault") << "alarm?fault=drop" << false;
  QTest::newRow("Diriru faults") << "diriru?diriru=late:3:2000,double:5&diriru=silent:9" << true;
  QTest::newRow("bad Diriru fault") << "diriru?diriru=restart:1" << false;
  QTest::newRow("serial range") << "alarm?serial=65536" << false;
  QTest::newRow("bad wire") << "alarm?wire=maybe" << false;
  QTest::newRow("missing state file") << "alarm?state=/nonexistent/x.DOR" << false;
}

void TestSimPort::deviceStrings() {
  test::TempHome home;
  QFETCH(QString, deviceString);
  QFETCH(bool, ok);
  QString why;
  SimOptions o;
  if (!deviceString.contains(u"state=")) {
    QCOMPARE(parseDeviceString(deviceString, o, &why), ok);
    QCOMPARE(why.isEmpty(), ok);
  }
  VirtualClock clock;
  auto port = createSimPort(deviceString, &clock);
  QCOMPARE(bool(port), ok);
  if (port) {
    QVERIFY(port->isSimulated());
    QCOMPARE(port->uri(), QStringLiteral("sim:") + deviceString);
  }
}

void TestSimPort::virtualTime() {
  test::TempHome home;
  VirtualClock clock;
  clock.advanceUs(1000);
  auto port = openPort(QStringLiteral("alarm?wire=1&identity=service&serial=513"), &clock);
  int ready = 0;
  port->setDataReadyHandler([&] { ++ready; });
  QCOMPARE(port->nextEventUs(), -1);

  writeAll(*port, "V");
  // Nothing before the wire time of request and first reply byte.
  const qint64 first = port->nextEventUs();
  QCOMPARE(first, 1000 + 2084); // two byte times, rounded up to the microsecond
  clock.advanceToUs(first - 1);
  QCOMPARE(port->RxCount(), 0);
  clock.advanceToUs(first);
  port->poll();
  QCOMPARE(ready, 1);
  QCOMPARE(port->RxCount(), 1);
  // Bytes due between polls are visible to RxCount without a poll.
  clock.advanceUs(5 * 1042);
  QCOMPARE(port->RxCount(), 6);
  const QByteArray reply = drain(*port, clock);
  QCOMPARE(reply.size(), 13);
  QCOMPARE(reply.right(3), QByteArray("C\x02\x01"));
  QVERIFY(ready >= 2);
  QCOMPARE(port->nextEventUs(), -1);

  // A closed port neither takes nor gives bytes.
  port->close();
  QVERIFY(!port->WriteByte('V'));
  QCOMPARE(port->RxCount(), 0);
}

void TestSimPort::handlerMayDestroyPort() {
  // The link manager releases the port from inside the data-ready handler.
  test::TempHome home;
  VirtualClock clock;
  auto port = openPort(QStringLiteral("switch"), &clock);
  QByteArray got;
  port->setDataReadyHandler([&] {
    quint8 b = 0;
    while (port->ReadByte(b))
      got.append(char(b));
    port.reset();
  });
  writeAll(*port, "V");
  port->poll();
  QVERIFY(!port);
  QCOMPARE(got.size(), 13);
}

void TestSimPort::unplugged() {
  test::TempHome home;
  const QString deviceString = QStringLiteral("alarm?wire=1&fault=unplug:100@read");
  VirtualClock clock;
  auto port = openPort(deviceString, &clock);
  int ready = 0;
  port->setDataReadyHandler([&] { ++ready; });
  writeAll(*port, "RP");
  QByteArray got;
  for (qint64 t = port->nextEventUs(); t >= 0 && !port->linkLost(); t = port->nextEventUs()) {
    clock.advanceToUs(t);
    port->poll();
    got += readAll(*port);
  }
  // The hundredth byte arrived, then the link dropped, and the owner was told.
  QCOMPARE(got.size(), 100);
  QVERIFY(port->linkLost());
  const int readyAtLoss = ready;
  QVERIFY(readyAtLoss > 0);
  QVERIFY(!port->WriteByte('V'));
  QCOMPARE(port->RxCount(), 0);
  QCOMPARE(port->nextEventUs(), -1);
  port->poll();
  QCOMPARE(ready, readyAtLoss);
  port->close();

  // It stays unplugged for every port made for it...
  auto again = createSimPort(deviceString, &clock);
  try {
    again->open();
    QFAIL("an unplugged device opened");
  } catch (const TFT232Exception &e) {
    QCOMPARE(e.message(), QStringLiteral("Device DUZad can not open"));
  }
  QVERIFY(!again->isOpen());
  // ...until it is configured anew.
  auto replugged = openPort(QStringLiteral("alarm"), &clock);
  writeAll(*replugged, "V");
  QCOMPARE(drain(*replugged, clock).size(), 13);
}

void TestSimPort::deviceSharedAndKept() {
  test::TempHome home;
  VirtualClock clock;
  ParameterSet p;
  p.setValue(u"Oio5", 7);
  const QByteArray frame = buildFrameBytes(Module::Option, p);

  auto writer = openPort(QStringLiteral("option"), &clock);
  QCOMPARE(writeFrame(*writer, clock, frame), QByteArray(22, 'D') + "Z");
  writer->close();

  // Another port in this process talks to the same device.
  auto reader = openPort(QStringLiteral("option?wire=1"), &clock);
  writeAll(*reader, "RP");
  QCOMPARE(drain(*reader, clock), frame);
  reader->close();

  // A later run (a fresh process) takes up what the device kept.
  resetSimDevices();
  auto later = openPort(QStringLiteral("option"), &clock);
  writeAll(*later, "RP");
  QCOMPARE(drain(*later, clock), frame);
  later->close();

  // Another program folder holds another device; persist=0 keeps nothing.
  {
    test::TempHome other;
    resetSimDevices();
    auto fresh = openPort(QStringLiteral("option"), &clock);
    writeAll(*fresh, "RP");
    QCOMPARE(drain(*fresh, clock), buildFrameBytes(Module::Option, ParameterSet()));
    fresh->close();

    resetSimDevices();
    auto volatileDevice = openPort(QStringLiteral("option?persist=0"), &clock);
    writeFrame(*volatileDevice, clock, frame);
    QVERIFY(!QFile::exists(other.file(QStringLiteral("sim/Option.mem"))));
  }
  QVERIFY(QFile::exists(home.file(QStringLiteral("sim/Option.mem"))));
}

void TestSimPort::startState() {
  test::TempHome home;
  ParameterSet p;
  p.setValue(u"Park", 0);
  p.setText(u"Khg1", QStringLiteral("12"));
  const QString path = home.file(QStringLiteral("start.DOR"));
  QVERIFY(WriteSettingsFile(path, p));

  VirtualClock clock;
  auto port = openPort(QStringLiteral("switch?state=") + path, &clock);
  QVERIFY(port);
  writeAll(*port, "RP");
  QCOMPARE(drain(*port, clock), buildFrameBytes(Module::Switch, p));
}

void TestSimPort::realTime() {
  test::TempHome home;
  auto port = openPort(QStringLiteral("alarm?wire=1"), nullptr);
  int ready = 0;
  QByteArray got;
  port->setDataReadyHandler([&] {
    ++ready;
    got += readAll(*port);
    if (got.size() == 256)
      port.reset(); // released from inside its own timer's call
  });
  writeAll(*port, "RP");
  QTRY_VERIFY_WITH_TIMEOUT(!port, 60000);
  QCOMPARE(got.size(), 256);
  QVERIFY(ready >= 1);
  QCOMPARE(quint8(got.at(15)), quint8(85));
}

QTEST_GUILESS_MAIN(TestSimPort)
#include "tst_simport.moc"
