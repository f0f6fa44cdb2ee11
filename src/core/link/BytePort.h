#pragma once
// A byte link to a device: the operations of the USB interface wrapper
// (TFT232) plus a data-ready notification. Backends live in src/device
// (FTDI through libftdi1, a tty through QSerialPort, the in-process
// simulator); engines only ever see this interface.
//
// Names: the wrapper's own operations keep their names (ReadByte, WriteByte,
// RxCount, Dtr, Rts, SetBitModeReset, SetBaud); what this program adds
// around them (open, close, isOpen, linkLost, ...) is lowerCamelCase.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

namespace tolmaset {

// Raised only when an interface cannot be opened.
class TFT232Exception : public std::runtime_error {
public:
  explicit TFT232Exception(const QString &message)
      : std::runtime_error(message.toStdString()), m_message(message) {}
  QString message() const { return m_message; }

private:
  QString m_message;
};

class BytePort {
public:
  virtual ~BytePort() = default;

  // Opens the device the port was made for. Throws TFT232Exception with
  // "Device " + serial + " can not open" on failure.
  virtual void open() = 0;
  // Closes the device. The 10 ms that must pass before it is opened again
  // are the caller's deadline, not a sleep here.
  virtual void close() = 0;

  // Opening in two halves, for a port whose open takes long (a USB bus
  // scan) and must not hold up its owner's thread: beginOpen() starts it and
  // returns at once, openDone() turns true when it has finished (the
  // data-ready handler is called then), and finishOpen() ends it like open(),
  // throwing on failure. By default all of it happens in finishOpen().
  virtual void beginOpen() {}
  virtual bool openDone() const { return true; }
  virtual void finishOpen() { open(); }
  virtual bool isOpen() const = 0;

  // None of these raise; they report failure through their results.
  virtual bool ReadByte(quint8 &out) = 0; // false when nothing is waiting
  virtual bool WriteByte(quint8 byte) = 0;
  virtual int RxCount() = 0;       // bytes waiting in the receive queue
  virtual int Dtr(bool clear) = 0; // 0 = success
  virtual int Rts(bool clear) = 0;
  virtual bool SetBitModeReset(quint8 mask, quint8 mode) = 0;
  virtual int SetBaud(int rate) = 0;

  // True when the link dropped while open (unplugged, port error). An
  // engine treats it like a time-out instead of waiting for good.
  virtual bool linkLost() const { return false; }

  // The serial text the device is opened by ("DUZad") and the URI it was
  // made from, for messages and logs.
  virtual QString serial() const = 0;
  virtual QString uri() const = 0;
  // A simulated device is always shown as such.
  virtual bool isSimulated() const { return false; }

  // Virtual-time backends: the time (Clock::nowUs) at which the next
  // received byte becomes available, or -1 when none is scheduled; and a
  // call that delivers every byte due by now. Real ports return -1 and
  // deliver on their own.
  virtual qint64 nextEventUs() const { return -1; }
  virtual void poll() {}

  // Called (on the owner's thread) whenever new bytes have arrived.
  void setDataReadyHandler(std::function<void()> handler) { m_dataReady = std::move(handler); }

protected:
  void notifyDataReady() {
    if (m_dataReady)
      m_dataReady();
  }

private:
  std::function<void()> m_dataReady;
};

} // namespace tolmaset
