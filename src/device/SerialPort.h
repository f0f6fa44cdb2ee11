#pragma once
// A serial device through QSerialPort: an FTDI cable bound to the kernel's
// serial driver, any other tty, or the pseudo-terminal of tolmaset-sim.
//
// Bytes arrive through the owner's event loop (readyRead), so RxCount counts
// what that loop has taken in; the port never blocks to look for more.

#include "device/FtStatus.h"
#include "link/BytePort.h"

#include <QSerialPort>
#include <QString>

namespace tolmaset {

class SerialPort final : public BytePort {
public:
  explicit SerialPort(const QString &path);
  ~SerialPort() override;

  // Opens at 9600 8N1 without flow control and asks the driver for low
  // latency where it offers it. Throws TFT232Exception
  // "Device " + path + " can not open".
  void open() override;
  void close() override;
  bool isOpen() const override { return m_open; }

  bool ReadByte(quint8 &out) override;
  bool WriteByte(quint8 byte) override;
  int RxCount() override;
  int Dtr(bool clear) override;
  int Rts(bool clear) override;
  // Bit modes are an FTDI chip's own; a tty has only the serial mode.
  bool SetBitModeReset(quint8 mask, quint8 mode) override;
  int SetBaud(int rate) override;
  bool linkLost() const override { return m_lost; }

  QString serial() const override { return m_path; }
  QString uri() const override { return QStringLiteral("tty:") + m_path; }

  // Whether the driver granted a 1 ms latency (for tests and logs).
  bool lowLatency() const { return m_lowLatency; }

private:
  void onError(QSerialPort::SerialPortError error);
  bool requestLowLatency();

  QString m_path;
  QSerialPort m_port;
  bool m_open = false; // as the owner sees it: until close(), even when lost
  bool m_lost = false;
  bool m_lowLatency = false;
  quint64 m_openCount = 0;
};

} // namespace tolmaset
