#pragma once
// Whether the communicator a device URI names is attached, found without
// opening it: a first start with nothing attached can offer the simulated
// communicator instead of a failing link.

#include "device/FtdiPort.h"

#include <QList>
#include <QString>

namespace tolmaset {

enum class Presence {
  Attached,  // the FTDI device with that serial number, or the tty node, is there
  Absent,    // it is not
  Simulated, // a sim: URI: there is never hardware to look for
  Unknown,   // the bus could not be listed or the URI names no device; *detail says why
};

// Lists the FTDI devices for an ftdi: URI: a bus scan of some milliseconds.
// ftdi: without a serial number asks for any FTDI device that is no LineBox.
Presence devicePresence(const QString &uri, QString *detail = nullptr);
// The same answer from a listing already made; a non-empty listingError
// means the listing failed.
Presence devicePresence(const QString &uri, const QList<FtdiDeviceInfo> &ftdi, const QString &listingError,
                        QString *detail = nullptr);

} // namespace tolmaset
