/*
 * Splits a device URI at its first colon and builds the port its scheme names: FtdiPort,
 * SerialPort or a simulated port. Only the scheme is lower-cased; the rest keeps its case, because
 * serial numbers and paths compare exactly. Each failure returns nullptr, with the reason passed
 * out through the failed helper.
 */
#include "device/PortFactory.h"

#include "device/FtdiPort.h"
#include "device/SerialPort.h"
#include "sim/SimPort.h"

namespace tolmaset {

DeviceUri splitDeviceUri(const QString &uri) {
  const QString text = uri.trimmed();
  if (text.isEmpty())
    return {QStringLiteral("ftdi:") + QLatin1String(kDefaultFtdiSerial), QStringLiteral("ftdi"),
            QLatin1String(kDefaultFtdiSerial)};
  // For example, "SIM:alarm" gives scheme "sim" and rest "alarm". Text with no colon, such as
  // "/dev/ttyUSB0", gets an empty scheme and ends at the unknown-device message.
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0)
    return {text, {}, {}};
  return {text, text.left(colon).toLower(), text.mid(colon + 1)};
}

std::unique_ptr<BytePort> createPort(const QString &uri, QString *error, Clock *clock) {
  const auto failed = [error](const QString &why) -> std::unique_ptr<BytePort> {
    if (error)
      *error = why;
    return nullptr;
  };
  const auto [text, scheme, rest] = splitDeviceUri(uri);
  if (scheme == QLatin1String("ftdi"))
    return std::make_unique<FtdiPort>(rest); // empty: the caller picks the device later
  // tty needs a path now, unlike ftdi, whose serial the caller may still set.
  if (scheme == QLatin1String("tty")) {
    if (rest.isEmpty())
      return failed(QStringLiteral("device '%1' names no serial device (tty:/dev/ttyUSB0)").arg(text));
    return std::make_unique<SerialPort>(rest);
  }
  if (scheme == QLatin1String("sim")) {
    sim::SimOptions options;
    QString why;
    // Parsed first so that a bad option reports the parser's own reason. Only a string that parses
    // but cannot be built gets the general message.
    if (!sim::parseDeviceString(rest, options, &why))
      return failed(QStringLiteral("device '%1': %2").arg(text, why));
    if (auto port = sim::createSimPort(rest, clock))
      return port;
    return failed(QStringLiteral("device '%1' cannot be simulated").arg(text));
  }
  return failed(
      QStringLiteral("unknown device '%1' (use ftdi:SERIAL, tty:PATH or sim:alarm|option|switch|diriru)")
          .arg(text));
}

} // namespace tolmaset
