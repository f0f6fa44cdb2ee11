// The simulated LineBox on its own: its device string and faults, and the
// communicator on its line, which is the basic module "sim:alarm" reaches.

#include "params/ParameterSet.h"
#include "sim/SimPort.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace tolmaset;
using namespace tolmaset::sim;

namespace {

// Talks to a LineBox port line by line in virtual time.
struct Talk {
  // Shared virtual time for the port: ask moves it forward to each next event, so simulated delays
  // pass without real waiting.
  VirtualClock clock;
  std::unique_ptr<BytePort> port;

  // mid(4) strips the four characters "sim:" from the URI, so "sim:linebox?persist=0" reaches
  // createSimPort as "linebox?persist=0"; a null port is left unopened, and the test checks it
  // before talking.
  explicit Talk(const QString &uri) : port(createSimPort(uri.mid(4), &clock)) {
    if (port)
      port->open();
  }
  // Sends the line with CR LF, then jumps the clock from event to event, polling and draining
  // every readable byte until the reply ends in CR LF; if nextEventUs reports no event (below
  // zero), whatever arrived so far is returned, possibly nothing.
  QByteArray ask(const QByteArray &line) {
    for (char c : line + "\r\n")
      port->WriteByte(quint8(c));
    QByteArray got;
    while (!got.endsWith("\r\n")) {
      const qint64 t = port->nextEventUs();
      if (t < 0)
        break;
      clock.advanceToUs(t);
      port->poll();
      // ReadByte overwrites b only while a byte is available; the inner loop empties everything
      // that became readable at this time.
      quint8 b = 0;
      while (port->ReadByte(b))
        got.append(char(b));
    }
    return got;
  }
  // Only moves the clock; nothing is polled, so events due during the wait are handled by the next
  // ask.
  void wait(qint64 us) { clock.advanceUs(us); }
};

} // namespace

class TestSimLineBox : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Runs before every test function, so each one starts after resetSimDevices.
  void init() { resetSimDevices(); }
  void faultSyntax_data();
  void faultSyntax();
  void deviceString();
  void communicatorOnTheLine_data();
  void communicatorOnTheLine();
};

void TestSimLineBox::faultSyntax_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<int>("kind");
  QTest::addColumn<QByteArray>("command");
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  using K = LineBoxFault::Kind;
  // Without a command and a count the fault applies to every occurrence of any command: from 1 to
  // INT_MAX.
  QTest::newRow("bare") << "silent" << true << int(K::Silent) << QByteArray() << 1 << INT_MAX;
  QTest::newRow("command and range") << "err/AT@NORM:1-11" << true << int(K::Err) << QByteArray("AT@NORM")
                                     << 1 << 11;
  // The command is stored upper-cased, and an open range such as "2-" runs up to INT_MAX.
  QTest::newRow("lower case command, open range")
      << "confirm/atde8a:2-" << true << int(K::Confirm) << QByteArray("ATDE8A") << 2 << INT_MAX;
  // A single number n limits the fault to that one occurrence, from n to n.
  QTest::newRow("one occurrence") << "UNPLUG/ATA:3" << true << int(K::Unplug) << QByteArray("ATA") << 3 << 3;
  QTest::newRow("range on any command") << "garble:2" << true << int(K::Garble) << QByteArray() << 2 << 2;
  // For every rejected text parseLineBoxFault must also give a non-empty reason.
  QTest::newRow("unknown kind") << "mute/ATA" << false << 0 << QByteArray() << 0 << 0;
  QTest::newRow("empty command") << "err/:1" << false << 0 << QByteArray() << 0 << 0;
  QTest::newRow("zero") << "err:0" << false << 0 << QByteArray() << 0 << 0;
  QTest::newRow("backwards range") << "err:5-2" << false << 0 << QByteArray() << 0 << 0;
}

void TestSimLineBox::faultSyntax() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(int, kind);
  QFETCH(QByteArray, command);
  QFETCH(int, from);
  QFETCH(int, to);
  LineBoxFault f;
  QString why;
  QCOMPARE(parseLineBoxFault(text, f, &why), ok);
  if (!ok) {
    QVERIFY(!why.isEmpty());
    return;
  }
  QCOMPARE(int(f.kind), kind);
  QCOMPARE(f.command, command);
  QCOMPARE(f.from, from);
  QCOMPARE(f.to, to);
}

void TestSimLineBox::deviceString() {
  SimOptions o;
  // The second fault parameter holds two comma-separated faults, so the string carries three in
  // all.
  QVERIFY(parseDeviceString(QStringLiteral("LineBox?password=4711&parallel=2&delay=4.5&reset=xxRESET&wire=1&"
                                           "fault=err/AT@NORM:1-3,split&fault=drop/ATDE8A:2"),
                            o));
  QVERIFY(o.lineBox);
  QCOMPARE(o.module, Module::Alarm); // the communicator on the line
  const SimLineBoxOptions &b = o.lineBoxOptions;
  QCOMPARE(b.password, std::optional<QString>(QStringLiteral("4711")));
  QCOMPARE(b.parallel, std::optional<QString>(QStringLiteral("2")));
  // delay is in seconds: 4.5 becomes 4500000 microseconds.
  QCOMPARE(b.pickUpUs, 4500000);
  QCOMPARE(b.resetLine, QByteArray("xxRESET"));
  QVERIFY(b.wireTiming);
  QCOMPARE(b.faults.size(), 3);
  QString why;
  QVERIFY(!parseDeviceString(QStringLiteral("linebox?identity=counter"), o, &why)); // the alarm's own options
  QVERIFY(why.contains(QLatin1String("identity")));
  // A communicator fault such as "drop:12@read" and a negative delay are refused too.
  QVERIFY(!parseDeviceString(QStringLiteral("linebox?fault=drop:12@read"), o, &why));
  QVERIFY(!parseDeviceString(QStringLiteral("linebox?delay=-1"), o, &why));

  // A port can be created without a clock here.
  std::unique_ptr<BytePort> port = createSimPort(QStringLiteral("linebox"), nullptr);
  QVERIFY(port);
  QCOMPARE(port->serial(), QStringLiteral("VORsim"));
  QVERIFY(port->isSimulated());
  QVERIFY(simLineBox());
  // The LineBox's remote is the same alarm device that simDevice hands out, so parameters loaded
  // there are what the line reaches.
  QCOMPARE(simLineBox()->remotePtr(), simDevice(Module::Alarm));
}

void TestSimLineBox::communicatorOnTheLine_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("loggedIn");
  QTest::newRow("its password") << "4711" << true;
  QTest::newRow("a wrong one: it hangs up") << "5738" << false;
}

void TestSimLineBox::communicatorOnTheLine() {
  QFETCH(QString, password);
  QFETCH(bool, loggedIn);
  test::TempHome home;
  // What a local write stored: password 4711, parallel mode as communicator 3.
  ParameterSet p;
  p.setText(u"Pass", QStringLiteral("4711"));
  p.setFlag(u"Para", true);
  p.setValue(u"Park", 2);
  // Loaded before the port is created, so the remote already holds password 4711 and parallel
  // mode.
  simDevice(Module::Alarm)->loadParameters(p);
  Talk t(QStringLiteral("sim:linebox?persist=0"));
  QVERIFY(t.port && t.port->isOpen());

  QCOMPARE(t.ask("AT@RESET"), QByteArray("LINEBOX RESET\r\n"));
  QCOMPARE(t.ask("AT@FOO"), QByteArray("ERR\r\n"));
  QCOMPARE(t.ask("ATDE123"), QByteArray("ERR\r\n")); // on hook
  QCOMPARE(t.ask("ATA"), QByteArray("OK\r\n"));
  QCOMPARE(t.ask("ATDE0612345"), QByteArray("OK\r\n"));
  QCOMPARE(t.ask("ATDEB"), QByteArray("OK\r\n")); // lost: not picked up yet
  // 1.5 s of virtual time passes before the same dial is repeated.
  t.wait(1500000);
  QCOMPARE(t.ask("ATDEB"), QByteArray("OK\r\n")); // not its parallel number
  t.wait(1000000);
  QCOMPARE(t.ask("AT@RECN"), QByteArray("OK\r\n"));
  QCOMPARE(t.ask("ATDE3B"), QByteArray("OK\r\n"));
  t.wait(1000000);
  QCOMPARE(t.ask("AT@RECE"), QByteArray("OK\r\n"));
  QCOMPARE(t.ask("AT@RECN"), QByteArray("AOK\r\n"));
  // The login try uses the row's password; only "4711" matches what was loaded.
  QCOMPARE(t.ask("ATDE#" + password.toLatin1()), QByteArray("OK\r\n"));
  t.wait(1000000);
  // Fetched only after the port exists, as the call state is checked on this instance.
  SimLineBox &box = *simLineBox();
  QCOMPARE(box.loggedIn(), loggedIn);
  if (loggedIn) {
    QCOMPARE(t.ask("ATDE8A"), QByteArray("OK\r\n"));
    t.wait(1000000);
    QCOMPARE(t.ask("AT@RECN"), QByteArray("BOK\r\n"));
  } else {
    QCOMPARE(t.ask("ATDE8A"), QByteArray("ERR\r\n"));
    QCOMPARE(t.ask("AT@RECE"), QByteArray("ERR\r\n"));
  }
  QCOMPARE(t.ask("ATH"), QByteArray("OK\r\n"));
  // After ATH no call is open at the current virtual time.
  QVERIFY(!box.inCall(t.clock.nowUs()));
  QCOMPARE(box.heard().first().text, QByteArray("B"));
}

QTEST_GUILESS_MAIN(TestSimLineBox)
#include "tst_simlinebox.moc"
