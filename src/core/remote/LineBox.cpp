/*
 * Recognises LineBoxes in a device listing by description and serial prefix, and drives one chosen
 * LineBox: set-up, sending byte by byte and reading what it has queued. Reading recovers once from
 * a LineBox that reports bytes it cannot deliver by reopening it, and marks it lost on a second
 * failure. Release keeps the dropped port object alive until the next setPort or the link's
 * destruction.
 */
#include "remote/LineBox.h"

namespace tolmaset {

bool hasLineBoxPrefix(const QString &serial) {
  return serial.startsWith(LineBoxDescription.left(3));
}

bool isLineBox(const QString &serial, const QString &description) {
  return description == LineBoxDescription && hasLineBoxPrefix(serial);
}

QStringList LineBoxListing::offered() const {
  QStringList out;
  for (const QString &s : serials)
    if (hasLineBoxPrefix(s))
      out.append(s);
  return out;
}

LineBoxListing LineBoxListing::fromDevices(const QList<std::pair<QString, QString>> &devices) {
  LineBoxListing l;
  l.deviceCount = int(devices.size());
  for (const auto &[serial, description] : devices) {
    // Devices past the 65 slots are skipped, but deviceCount still counts every device.
    if (description != LineBoxDescription || l.serials.size() >= LineBoxSlots)
      continue;
    l.serials.append(serial);
    if (hasLineBoxPrefix(serial))
      ++l.lineBoxCount;
  }
  return l;
}

LineBoxLink::~LineBoxLink() {
  release();
}

void LineBoxLink::setPort(std::unique_ptr<BytePort> port) {
  release();
  // The port that release has just retired is destroyed here, together with any port retired
  // before it.
  m_retired.reset();
  m_port = std::move(port);
}

void LineBoxLink::setUp() {
  if (!m_port)
    return;
  m_port->SetBitModeReset(0, 0);
  m_port->Dtr(false); // set
  m_port->Rts(true);  // cleared
  m_port->SetBaud(9600);
}

void LineBoxLink::release() {
  m_open = false;
  m_reopened = false;
  m_lost = false;
  if (!m_port)
    return;
  if (m_port->isOpen())
    m_port->close();
  m_retired = std::move(m_port);
}

bool LineBoxLink::sendText(const QByteArray &text) {
  if (text.isEmpty() || !m_port)
    return false;
  for (char c : text)
    if (!m_port->WriteByte(quint8(c)))
      return false;
  return true;
}

QByteArray LineBoxLink::receivePending() {
  QByteArray result;
  if (!m_port || !m_port->isOpen() || m_lost)
    return result;
  const int n = m_port->RxCount();
  bool failed = false;
  for (int i = 0; i < n; ++i) {
    quint8 b = 0;
    if (!m_port->ReadByte(b)) {
      failed = true;
      break;
    }
    result.append(char(b));
  }
  // A read that returns bytes without a failure proves the LineBox delivers, so a later
  // undeliverable report gets one reopen again.
  if (n > 0 && !failed) {
    m_reopened = false;
    return result;
  }
  if (m_port->RxCount() > 0) {
    // Bytes reported that cannot be read: the LineBox was reset or plugged
    // in again. Once it is opened again it must deliver; a LineBox that
    // still does not has gone, instead of being opened on every look.
    if (m_reopened) {
      m_lost = true;
      return result;
    }
    m_reopened = true;
    m_port->close();
    try {
      m_port->open();
    } catch (const std::exception &) {
      m_lost = true;
      return result;
    }
    if (!m_port->isOpen()) {
      m_lost = true;
      return result;
    }
    setUp();
  }
  return result;
}

bool LineBoxLink::receiveText() {
  const QByteArray got = receivePending();
  if (got.isEmpty())
    return false;
  rxText += got;
  // Example: with 4090 bytes kept and 10 more arriving, the oldest 4 are removed, which keeps the
  // buffer at 4096.
  if (rxText.size() > RxTextLimit)
    rxText.remove(0, rxText.size() - RxTextLimit);
  return true;
}

bool LineBoxLink::lost() const {
  if (!m_port)
    return false;
  // A port that has closed after markOpen also counts as lost.
  return m_lost || m_port->linkLost() || (m_open && !m_port->isOpen());
}

} // namespace tolmaset
