#pragma once
// An FTDI USB serial device opened by its serial number through libftdi1.
//
// A reader thread drains the chip into a receive queue of the port's own and
// tells the owner's thread (the thread that opened the port) through a queued
// call, so neither RxCount nor ReadByte ever waits on USB. libftdi contexts
// are not thread-safe: every call on the context holds one lock, and the
// reader gives way between its reads, so a call of the owner's waits for one
// USB transfer at most. The search for the device runs on a thread of its own
// (beginOpen), so the owner's thread never waits for a bus scan. The owner's
// thread needs a running event loop for the notifications; RxCount and
// ReadByte work without one.

#include "device/FtStatus.h"
#include "link/BytePort.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

class QObject;
struct ftdi_context;

namespace tolmaset {

// The libftdi calls a port makes, as a table a test can replace with fakes
// that need no device: each port takes its table when it is made. A port
// never makes two calls on one context at once.
struct FtdiOps {
  ftdi_context *(*create)();
  void (*destroy)(ftdi_context *);
  // Opens the device of that vendor, product and serial number: 0, or < 0
  // when there is none or it cannot be claimed.
  int (*openBySerial)(ftdi_context *, int vendor, int product, const char *serial);
  // Latency timer 1 ms, 8N1 without flow control, the USB time-outs.
  void (*prepare)(ftdi_context *);
  void (*close)(ftdi_context *);
  // What one USB transfer brought, at most size bytes: 0 for nothing, < 0
  // (a libusb error) when the device is gone.
  int (*read)(ftdi_context *, unsigned char *buf, int size);
  int (*write)(ftdi_context *, const unsigned char *buf, int size);
  int (*setBaudrate)(ftdi_context *, int rate);
  int (*setBitmode)(ftdi_context *, unsigned char mask, unsigned char mode);
  int (*setDtr)(ftdi_context *, int state);
  int (*setRts)(ftdi_context *, int state);
};
// libftdi's own calls.
const FtdiOps &libftdiOps();

class FtdiPort final : public BytePort {
public:
  // ops must outlive the port.
  explicit FtdiPort(const QString &serial, const FtdiOps &ops = libftdiOps());
  ~FtdiPort() override;
  FtdiPort(const FtdiPort &) = delete;
  FtdiPort &operator=(const FtdiPort &) = delete;

  // Throws TFT232Exception "Device " + serial + " can not open" when no
  // attached FTDI device has that serial number or it cannot be claimed.
  // Sets the chip's latency timer to 1 ms: at its 16 ms default every short
  // reply would wait 16 ms. open() waits for the search; beginOpen() leaves
  // it running on another thread and finishOpen() takes its outcome.
  void open() override;
  void close() override;
  void beginOpen() override;
  bool openDone() const override;
  void finishOpen() override;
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
  struct Search;
  struct Anchor;
  void dropSearch();
  template <class Call> int onContext(Call call);
  QString m_serial;
  int m_lastStatus = FT_OK;
  std::unique_ptr<Impl> d;          // while open
  std::shared_ptr<Search> m_search; // while the device is being looked for
  std::shared_ptr<Anchor> m_anchor; // reaches the port from queued calls
  QObject *m_notifier = nullptr;    // lives on the owner's thread
  const FtdiOps *m_ops;             // the libftdi calls, fixed when made
  ftdi_context *m_ctx = nullptr;    // kept from one open to the next
};

// Listing by count and index: each returns an FtStatus and fills *count or
// *text, which stay as they were on failure. Texts are cut to 49
// characters. UI thread only.
int GetFTDeviceCount(quint32 *count);
int GetFTDeviceSerialNo(int index, QString *text);
int GetFTDeviceDescription(int index, QString *text);

// "GetFTDeviceCount - General IO Error..." for a failed listing call; empty
// for FT_OK.
QString ftListingErrorText(const QString &operation, int status);

// Keeps the characters before the first zero byte, at most 49: a listing
// text is held in 50 bytes, the last of them always zero.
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
