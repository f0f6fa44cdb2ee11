/*
 * Reports whether the device a URI names is there, going by its scheme. sim is always Simulated,
 * tty checks that the path exists, and ftdi matches the serial number against an FTDI listing. The
 * one-argument form scans the bus only for ftdi URIs, so other kinds cost no scan. It then hands
 * the listing to the full form, which a caller that already holds a listing can call directly.
 */
#include "device/DevicePresence.h"

#include "device/PortFactory.h"
#include "remote/LineBox.h"

#include <QFileInfo>

namespace tolmaset {

namespace {

Presence unknown(QString *detail, const QString &why) {
  if (detail)
    *detail = why;
  return Presence::Unknown;
}

} // namespace

Presence devicePresence(const QString &uri, const QList<FtdiDeviceInfo> &ftdi, const QString &listingError,
                        QString *detail) {
  // Cleared first so that a reason left from an earlier call never goes with an Attached or Absent
  // answer.
  if (detail)
    detail->clear();
  const DeviceUri parts = splitDeviceUri(uri);
  if (parts.scheme == QLatin1String("sim"))
    return Presence::Simulated;
  if (parts.scheme == QLatin1String("tty"))
    return !parts.rest.isEmpty() && QFileInfo::exists(parts.rest) ? Presence::Attached : Presence::Absent;
  if (parts.scheme != QLatin1String("ftdi"))
    return unknown(detail, QStringLiteral("unknown device '%1'").arg(parts.text));
  // A failed listing must give Unknown: its empty device list would otherwise read as Absent.
  if (!listingError.isEmpty())
    return unknown(detail, listingError);
  // An empty serial (plain "ftdi:") accepts any device that isLineBox rejects. So with only a
  // LineBox attached, "ftdi:" gives Absent.
  for (const FtdiDeviceInfo &d : ftdi) {
    // Serial numbers compare exactly, as the open compares them.
    if (parts.rest.isEmpty() ? !isLineBox(d.serial, d.description) : d.serial == parts.rest)
      return Presence::Attached;
  }
  return Presence::Absent;
}

Presence devicePresence(const QString &uri, QString *detail) {
  const QString scheme = splitDeviceUri(uri).scheme;
  if (scheme != QLatin1String("ftdi"))
    return devicePresence(uri, {}, {}, detail);
  QString error;
  const QList<FtdiDeviceInfo> devices = listFtdiDevices(&error);
  return devicePresence(uri, devices, error, detail);
}

} // namespace tolmaset
