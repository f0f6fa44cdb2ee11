#pragma once
// An FTDI USB serial device opened by its serial number through libftdi1.
//
// A reader thread drains the chip into a receive queue of the port's own and
// tells the owner's thread (the thread that opened the port) through a queued
// call, so neither RxCount nor ReadByte ever waits on USB and the owner never
// blocks. The owner's thread needs a running event loop for the data-ready
// notification; RxCount and ReadByte work without one.

#include "device/FtStatus.h"
#include "link/BytePort.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace tolmaset {

class FtdiPort final : public BytePort {
public:
  explicit FtdiPort(const QString &serial);
  ~FtdiPort() override;
  FtdiPort(const FtdiPort &) = delete;
  FtdiPort &operator=(const FtdiPort &) = delete;

  // Throws TFT232Exception "Device " + serial + " can not open" when no
  // attached FTDI device has that serial number or it cannot be claimed.
  // Sets the chip's latency timer to 1 ms: at its 16 ms default every short
  // reply would wait 16 ms.
  void open() override;
  void close() override;
  bool isOpen() const override;

  bool ReadByte(quint8 &out) override;
  bool WriteByte(quint8 byte) override;
  int RxCount() override;
  int Dtr(bool clear) override;
  int Rts(bool clear) override;
  bool SetBitModeReset(quint8 mask, quint8 mode) override;
  int SetBaud(int rate) override;
  bool linkLost() const override;

  QString serial() const override { return m_serial; }
  QString uri() const override { return QStringLiteral("ftdi:") + m_serial; }
  // A port made from "ftdi:" has no serial yet; the owner picks a device
  // (by description, see listFtdiDevices) and sets it before open().
  void setSerial(const QString &serial) { m_serial = serial; }

  // Status of the last bit-mode call (the open leaves FT_OK).
  int lastStatus() const { return m_lastStatus; }

private:
  struct Impl;
  QString m_serial;
  int m_lastStatus = FT_OK;
  std::unique_ptr<Impl> d;
};

// Listing, as the D2XX listing calls: each returns an FtStatus and fills the
// process-wide DeviceCount or DeviceString (left unchanged on failure).
// Texts are cut to 49 characters. UI thread only.
extern quint32 DeviceCount;
extern QString DeviceString;
int GetFTDeviceCount();
int GetFTDeviceSerialNo(int index);
int GetFTDeviceDescription(int index);

// "GetFTDeviceCount - General IO Error..." for a failed listing call; empty
// for FT_OK.
QString ftListingErrorText(const QString &operation, int status);

// Keeps the characters before the first zero byte and at most 49 of them, as
// the 50-byte listing buffer with its last byte forced to zero would.
QString deviceStringFromBuffer(const char *buffer, int size);

struct FtdiDeviceInfo {
  QString serial;
  QString description;
};

// All attached FTDI devices in listing order. On failure returns an empty
// list and sets *error to the listing error text.
QList<FtdiDeviceInfo> listFtdiDevices(QString *error = nullptr);
// Serial numbers of the attached devices whose description is exactly
// description (the LineBox shows itself as "VORNAbridge").
QStringList ftdiSerialsWithDescription(const QString &description, QString *error = nullptr);

} // namespace tolmaset
