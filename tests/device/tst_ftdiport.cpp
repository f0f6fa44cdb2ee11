// The FTDI backend without hardware: open failure, listing failures and the
// listing texts.

#include "device/FtdiPort.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QTest>

using namespace tolmaset;

class TestFtdiPort : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void openFailureMessage_data();
  void openFailureMessage();
  void listingOutOfRangeKeepsString();
  void listingErrorText_data();
  void listingErrorText();
  void deviceStringCut_data();
  void deviceStringCut();
  void devicesCommand();
};

void TestFtdiPort::openFailureMessage_data() {
  QTest::addColumn<QString>("serial");
  QTest::newRow("no such device") << QStringLiteral("NoSuchDev42");
  QTest::newRow("no serial chosen") << QString();
}

void TestFtdiPort::openFailureMessage() {
  // Whether or not USB is usable here, a serial no attached device has
  // cannot open, and the port stays closed and harmless.
  QFETCH(QString, serial);
  FtdiPort port(serial);
  try {
    port.open();
    QFAIL("open did not fail");
  } catch (const TFT232Exception &e) {
    QCOMPARE(e.message(), QStringLiteral("Device ") + serial + QStringLiteral(" can not open"));
  }
  QVERIFY(!port.isOpen());
  QVERIFY(!port.linkLost());
  quint8 b = 0;
  QVERIFY(!port.ReadByte(b));
  QVERIFY(!port.WriteByte(0x56));
  QCOMPARE(port.RxCount(), 0);
  QCOMPARE(port.Dtr(false), int(FT_DEVICE_NOT_OPENED));
  QVERIFY(!port.SetBitModeReset(0, 0));
  QCOMPARE(port.lastStatus(), int(FT_DEVICE_NOT_OPENED));
  port.close(); // closing a port that never opened is fine
}

void TestFtdiPort::listingOutOfRangeKeepsString() {
  DeviceString = QStringLiteral("previous");
  QVERIFY(GetFTDeviceSerialNo(100000) != FT_OK);
  QVERIFY(GetFTDeviceDescription(-1) != FT_OK);
  QCOMPARE(DeviceString, QStringLiteral("previous"));
  if (GetFTDeviceCount() != FT_OK)
    QSKIP("USB cannot be listed here");
  const QList<FtdiDeviceInfo> all = listFtdiDevices();
  QCOMPARE(int(DeviceCount), all.size());
}

void TestFtdiPort::listingErrorText_data() {
  QTest::addColumn<QString>("operation");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("text");
  QTest::newRow("ok") << "GetFTDeviceCount" << 0 << "";
  QTest::newRow("1") << "GetFTDeviceCount" << 1 << "GetFTDeviceCount - Invalid Handle...";
  QTest::newRow("2") << "GetFTDeviceSerialNo" << 2 << "GetFTDeviceSerialNo - Device Not Found....";
  QTest::newRow("3") << "GetFTDeviceDescription" << 3 << "GetFTDeviceDescription - Device Not Opened...";
  QTest::newRow("4") << "GetFTDeviceCount" << 4 << "GetFTDeviceCount - General IO Error...";
  QTest::newRow("5") << "GetFTDeviceCount" << 5 << "GetFTDeviceCount - Insufficient Resources...";
  QTest::newRow("6") << "GetFTDeviceCount" << 6 << "GetFTDeviceCount - Invalid Parameter ...";
  QTest::newRow("other") << "GetFTDeviceCount" << 18 << "GetFTDeviceCount - status 18";
}

void TestFtdiPort::listingErrorText() {
  QFETCH(QString, operation);
  QFETCH(int, status);
  QFETCH(QString, text);
  QCOMPARE(ftListingErrorText(operation, status), text);
}

void TestFtdiPort::deviceStringCut_data() {
  QTest::addColumn<QByteArray>("buffer");
  QTest::addColumn<QString>("text");
  QTest::newRow("short") << QByteArray("VORNAbridge\0junk", 16) << "VORNAbridge";
  QTest::newRow("49") << QByteArray(49, 'a') << QString(49, QLatin1Char('a'));
  QTest::newRow("50 cut") << QByteArray(50, 'b') << QString(49, QLatin1Char('b'));
  QTest::newRow("80 cut") << QByteArray(80, 'c') << QString(49, QLatin1Char('c'));
  QTest::newRow("empty") << QByteArray(50, '\0') << "";
  QTest::newRow("no terminator") << QByteArray("DUZad") << "DUZad";
}

void TestFtdiPort::deviceStringCut() {
  QFETCH(QByteArray, buffer);
  QFETCH(QString, text);
  QCOMPARE(deviceStringFromBuffer(buffer.constData(), int(buffer.size())), text);
}

void TestFtdiPort::devicesCommand() {
  if (!QFileInfo::exists(test::binary(QStringLiteral("tolmaset-cli"))))
    QSKIP("tolmaset-cli is not built");
  test::TempHome home;
  const test::RunResult r = test::run(QStringLiteral("tolmaset-cli"), {QStringLiteral("devices")});
  if (r.exitCode == 1) { // USB cannot be listed here
    QVERIFY(r.err.contains("cannot list FTDI devices"));
    QVERIFY(r.out.isEmpty());
    return;
  }
  QCOMPARE(r.exitCode, 0);
  const QList<FtdiDeviceInfo> devices = listFtdiDevices();
  if (devices.isEmpty()) {
    QVERIFY(r.err.contains("no FTDI devices"));
    QVERIFY(r.out.isEmpty());
    return;
  }
  const QList<QByteArray> lines = r.out.trimmed().split('\n');
  QCOMPARE(lines.size(), devices.size());
  for (int i = 0; i < lines.size(); ++i)
    QCOMPARE(lines[i], QByteArray::number(i) + '\t' + devices[i].serial.toLatin1() + '\t' +
                           devices[i].description.toLatin1());
}

QTEST_GUILESS_MAIN(TestFtdiPort)
#include "tst_ftdiport.moc"
