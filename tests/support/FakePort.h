#pragma once
// A port that records what is done to it and fails on demand: the link
// code's own behaviour, without a device behind it.

#include "link/BytePort.h"

#include <QByteArray>
#include <QStringList>

namespace tolmaset::test {

class FakePort final : public BytePort {
public:
  explicit FakePort(QString serial = QStringLiteral("DUZad")) : m_serial(std::move(serial)) {}

  void open() override {
    ++opens;
    if (missing || m_open)
      throw TFT232Exception(QStringLiteral("Device ") + m_serial + QStringLiteral(" can not open"));
    m_open = true;
  }
  void close() override {
    ++closes;
    m_open = false;
  }
  // With slowOpen the open runs "in the background" until finished is set.
  void beginOpen() override { ++begins; }
  bool openDone() const override { return !slowOpen || finished; }
  bool isOpen() const override { return m_open; }
  bool ReadByte(quint8 &out) override {
    if (rx.isEmpty() || failReads)
      return false;
    out = quint8(rx.at(0));
    rx.remove(0, 1);
    return true;
  }
  bool WriteByte(quint8 b) override {
    if (written.size() >= writeLimit)
      return false;
    written.append(char(b));
    return true;
  }
  int RxCount() override { return int(rx.size()); }
  int Dtr(bool clear) override {
    calls << QStringLiteral("Dtr(%1)").arg(clear);
    return 0;
  }
  int Rts(bool clear) override {
    calls << QStringLiteral("Rts(%1)").arg(clear);
    return 0;
  }
  bool SetBitModeReset(quint8 mask, quint8 mode) override {
    calls << QStringLiteral("SetBitModeReset(%1,%2)").arg(mask).arg(mode);
    return true;
  }
  int SetBaud(int rate) override {
    calls << QStringLiteral("SetBaud(%1)").arg(rate);
    return 0;
  }
  QString serial() const override { return m_serial; }
  QString uri() const override { return QStringLiteral("fake:"); }

  bool missing = false;   // open() throws
  bool failReads = false; // ReadByte fails although bytes are reported
  bool slowOpen = false, finished = false;
  int begins = 0;
  int writeLimit = 1 << 20;
  int opens = 0, closes = 0;
  QByteArray rx, written;
  QStringList calls;

private:
  QString m_serial;
  bool m_open = false;
};

} // namespace tolmaset::test
