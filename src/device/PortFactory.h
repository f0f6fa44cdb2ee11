#pragma once
// Makes a BytePort from a device URI:
//   ftdi:SERIAL   an FTDI device opened by serial number (ftdi: alone keeps
//                 an empty serial: the caller chooses a device later)
//   tty:PATH      a serial device or pseudo-terminal
//   sim:MODULE... the simulated communicator, in-process
// The port is made closed; open() opens it.

#include "link/BytePort.h"

#include <QString>
#include <memory>

namespace tolmaset {

class Clock;

// Serial number of the communicator's USB interface.
inline constexpr const char *kDefaultFtdiSerial = "DUZad";

// A device URI taken apart: its kind in lower case ("ftdi", "tty", "sim";
// empty when there is no colon) and what follows the colon. Blank text is
// the default communicator, ftdi:DUZad.
struct DeviceUri {
  QString text; // trimmed
  QString scheme;
  QString rest;
};
DeviceUri splitDeviceUri(const QString &uri);

// Returns nullptr and, when error is given, a one-line reason for a URI that
// names no known kind of device. clock is used by simulated devices only.
std::unique_ptr<BytePort> createPort(const QString &uri, QString *error, Clock *clock = nullptr);

} // namespace tolmaset
