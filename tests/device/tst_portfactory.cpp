// Device URIs to ports.

#include "device/FtdiPort.h"
#include "device/PortFactory.h"
#include "device/SerialPort.h"
#include "link/Clock.h"

#include <QTest>

using namespace tolmaset;

class TestPortFactory : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void parsesUri_data();
  void parsesUri();
  void rejectsUri_data();
  void rejectsUri();
};

void TestPortFactory::parsesUri_data() {
  QTest::addColumn<QString>("uri");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("serial");
  QTest::addColumn<QString>("shownUri");

  // clang-format off
  QTest::newRow("ftdi") << "ftdi:DUZad" << "ftdi" << "DUZad" << "ftdi:DUZad";
  // The scheme is matched without regard to case, but the serial keeps its case and the shown URI
  // is normalised to lower-case "ftdi:".
  QTest::newRow("ftdi serial keeps its case") << "FTDI:a1B2" << "ftdi" << "a1B2" << "ftdi:a1B2";
  // An empty serial is kept empty rather than replaced by the default, so the device can be chosen
  // later.
  QTest::newRow("ftdi to choose later") << "ftdi:" << "ftdi" << "" << "ftdi:";
  QTest::newRow("nothing given") << "" << "ftdi" << "DUZad" << "ftdi:DUZad";
  QTest::newRow("tty") << "tty:/dev/ttyUSB0" << "tty" << "/dev/ttyUSB0" << "tty:/dev/ttyUSB0";
  // Surrounding spaces are trimmed, and only the first colon separates the scheme, so colons
  // inside the path survive.
  QTest::newRow("tty path with colon") << " tty:/dev/serial/by-path/pci-0:1.0 "
                                       << "tty" << "/dev/serial/by-path/pci-0:1.0"
                                       << "tty:/dev/serial/by-path/pci-0:1.0";
  // Sim ports report the default serial. An empty shownUri makes the check below accept any URI
  // that starts with "sim:".
  QTest::newRow("sim") << "sim:alarm?persist=0" << "sim" << "DUZad" << "";
  QTest::newRow("sim switch") << "sim:switch?persist=0" << "sim" << "DUZad" << "";
  // clang-format on
}

void TestPortFactory::parsesUri() {
  QFETCH(QString, uri);
  QFETCH(QString, kind);
  QFETCH(QString, serial);
  QFETCH(QString, shownUri);
  VirtualClock clock;
  QString error;
  // The VirtualClock is passed as the third argument; rejectsUri calls createPort without one.
  const std::unique_ptr<BytePort> port = createPort(uri, &error, &clock);
  QVERIFY2(port, qPrintable(error));
  QVERIFY(!port->isOpen()); // opening is the caller's step
  QCOMPARE(port->serial(), serial);
  QCOMPARE(port->isSimulated(), kind == QLatin1String("sim"));
  if (kind == QLatin1String("ftdi"))
    QVERIFY(dynamic_cast<FtdiPort *>(port.get()));
  if (kind == QLatin1String("tty"))
    QVERIFY(dynamic_cast<SerialPort *>(port.get()));
  // An empty shownUri marks the rows whose exact URI text is not pinned down.
  if (!shownUri.isEmpty())
    QCOMPARE(port->uri(), shownUri);
  else
    QVERIFY(port->uri().startsWith(QLatin1String("sim:")));
}

void TestPortFactory::rejectsUri_data() {
  QTest::addColumn<QString>("uri");
  QTest::newRow("unknown scheme") << "com:COM3";
  QTest::newRow("bare path") << "/dev/ttyUSB0";
  QTest::newRow("bare word") << "DUZad";
  QTest::newRow("tty without path") << "tty:";
  QTest::newRow("unknown module") << "sim:lift";
  QTest::newRow("sim without module") << "sim:";
}

void TestPortFactory::rejectsUri() {
  QFETCH(QString, uri);
  QString error;
  QVERIFY(!createPort(uri, &error));
  QVERIFY(!error.isEmpty());
  // The error message has to quote the URI as trimmed, so the user sees which input was refused.
  QVERIFY(error.contains(uri.trimmed()));
  // Passing a null error pointer must still reject the URI rather than fail on writing the text.
  QVERIFY(!createPort(uri, nullptr)); // error text is optional
}

QTEST_GUILESS_MAIN(TestPortFactory)
#include "tst_portfactory.moc"
