/*
 * Turns one FTDI listing into serial and description pairs for LineBoxListing::fromDevices. A
 * failed listing passes on an empty list.
 */
#include "device/LineBoxList.h"

#include "device/FtdiPort.h"

namespace tolmaset {

LineBoxListing listLineBoxes(QString *error) {
  QList<std::pair<QString, QString>> devices;
  for (const FtdiDeviceInfo &d : listFtdiDevices(error))
    devices.append({d.serial, d.description});
  return LineBoxListing::fromDevices(devices);
}

} // namespace tolmaset
