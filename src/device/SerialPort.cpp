#include "device/SerialPort.h"

#include <QFile>
#include <QFileInfo>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace tolmaset {

SerialPort::SerialPort(const QString &path) : m_path(path) {
  QObject::connect(&m_port, &QSerialPort::readyRead, [this] { notifyDataReady(); });
  QObject::connect(&m_port, &QSerialPort::errorOccurred,
                   [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialPort::~SerialPort() {
  close();
}

void SerialPort::open() {
  close();
  m_lost = false;
  m_port.setPortName(m_path);
  m_port.setBaudRate(9600);
  m_port.setDataBits(QSerialPort::Data8);
  m_port.setParity(QSerialPort::NoParity);
  m_port.setStopBits(QSerialPort::OneStop);
  m_port.setFlowControl(QSerialPort::NoFlowControl);
  if (m_path.isEmpty() || !m_port.open(QIODevice::ReadWrite)) {
    m_port.clearError();
    throw TFT232Exception(QStringLiteral("Device ") + m_path + QStringLiteral(" can not open"));
  }
  m_open = true;
  ++m_openCount;
  m_lowLatency = requestLowLatency();
}

void SerialPort::close() {
  m_open = false;
  if (m_port.isOpen())
    m_port.close();
  m_port.clearError();
}

bool SerialPort::requestLowLatency() {
  // An FTDI chip behind the kernel driver waits up to its latency timer
  // (16 ms by default) before passing on a short reply. The attribute is
  // usually root's; a udev rule can make it 1 ms at plug-in instead.
  const QString name = QFileInfo(QFileInfo(m_path).canonicalFilePath()).fileName();
  bool granted = false;
  if (!name.isEmpty()) {
    QFile timer(QStringLiteral("/sys/class/tty/%1/device/latency_timer").arg(name));
    if (timer.exists()) {
      if (timer.open(QIODevice::ReadOnly) && timer.readAll().trimmed() == "1")
        return true;
      timer.close();
      if (timer.open(QIODevice::WriteOnly) && timer.write("1") == 1 && timer.flush())
        granted = true;
    }
  }
  // The generic request, honoured by several USB serial drivers and
  // allowed to ordinary users; a pseudo-terminal refuses it.
  serial_struct ss{};
  const int fd = int(m_port.handle());
  if (fd >= 0 && ::ioctl(fd, TIOCGSERIAL, &ss) == 0) {
    ss.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &ss) == 0)
      granted = true;
  }
  return granted;
}

void SerialPort::onError(QSerialPort::SerialPortError error) {
  switch (error) {
  case QSerialPort::ResourceError: // unplugged, or the other end went away
  case QSerialPort::ReadError:
  case QSerialPort::WriteError:
    if (m_open && !m_lost) {
      m_lost = true;
      // A descriptor whose other end is gone stays readable, and the port
      // would report the same error in a busy loop until closed. Neither
      // the close nor the owner's handler may run inside the port's own
      // notification, so both happen next time round the event loop
      // (unless the owner has opened the port again by then).
      const quint64 opened = m_openCount;
      QMetaObject::invokeMethod(
          &m_port,
          [this, opened] {
            if (m_openCount != opened)
              return;
            if (m_port.isOpen())
              m_port.close();
            // Wakes a waiting engine so that it ends instead of waiting for good.
            notifyDataReady();
          },
          Qt::QueuedConnection);
    }
    break;
  default:
    // A refused line setting (DTR on a pseudo-terminal) is not a lost link;
    // its caller sees the result.
    break;
  }
}

bool SerialPort::ReadByte(quint8 &out) {
  char c;
  if (!m_port.isOpen() || !m_port.getChar(&c))
    return false;
  out = quint8(c);
  return true;
}

bool SerialPort::WriteByte(quint8 byte) {
  if (!m_port.isOpen() || m_lost)
    return false;
  const char c = char(byte);
  if (m_port.write(&c, 1) != 1)
    return false;
  // Out now rather than when the event loop next runs, so the byte's time
  // on the wire starts when the engine sent it.
  m_port.flush();
  return true;
}

int SerialPort::RxCount() {
  return m_port.isOpen() ? int(m_port.bytesAvailable()) : 0;
}

int SerialPort::Dtr(bool clear) {
  if (!m_port.isOpen())
    return FT_DEVICE_NOT_OPENED;
  return m_port.setDataTerminalReady(!clear) ? FT_OK : FT_IO_ERROR;
}

int SerialPort::Rts(bool clear) {
  if (!m_port.isOpen())
    return FT_DEVICE_NOT_OPENED;
  return m_port.setRequestToSend(!clear) ? FT_OK : FT_IO_ERROR;
}

bool SerialPort::SetBitModeReset(quint8, quint8) {
  return m_open;
}

int SerialPort::SetBaud(int rate) {
  if (!m_port.isOpen())
    return FT_DEVICE_NOT_OPENED;
  if (rate <= 0)
    return FT_INVALID_BAUD_RATE;
  return m_port.setBaudRate(rate) ? FT_OK : FT_INVALID_BAUD_RATE;
}

} // namespace tolmaset
