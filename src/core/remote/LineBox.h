#pragma once
// The LineBox: which listed USB devices are LineBoxes, and the link to an
// open one — its set-up, sending a command text and collecting what it sent
// back. The remote engines share one LineBoxLink and its receive buffer.

#include "link/BytePort.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace tolmaset {

// A LineBox describes itself with this text; its serial number begins with
// the description's first three characters.
inline const QString LineBoxDescription = QStringLiteral("VORNAbridge");
inline constexpr int LineBoxSlots = 65;

bool hasLineBoxPrefix(const QString &serial); // case-sensitive
// Listed with the LineBox's description and the serial-number prefix.
bool isLineBox(const QString &serial, const QString &description);

// One listing of the attached devices.
struct LineBoxListing {
  int deviceCount = 0;  // devices of any kind
  QStringList serials;  // devices with the LineBox's description, in listing order, at most 65
  int lineBoxCount = 0; // of these, the serials with the prefix

  // The LineBoxes the user may choose: the counted serials, in listing order.
  QStringList offered() const;

  // From (serial, description) pairs in listing order.
  static LineBoxListing fromDevices(const QList<std::pair<QString, QString>> &devices);
};

class LineBoxLink {
public:
  LineBoxLink() = default;
  ~LineBoxLink();
  LineBoxLink(const LineBoxLink &) = delete;
  LineBoxLink &operator=(const LineBoxLink &) = delete;

  // Takes the interface object of a chosen LineBox (not yet opened); an
  // earlier one is released.
  void setPort(std::unique_ptr<BytePort> port);
  BytePort *port() const { return m_port.get(); }
  QString serial() const { return m_port ? m_port->serial() : QString(); }

  // Bit mode reset (mask 0, mode 0: the serial mode), DTR set, RTS
  // cleared, 9600 baud.
  void setUp();
  // Set once the set-up is through; cleared with the object.
  void markOpen() { m_open = true; }
  bool isOpen() const { return m_open; }
  // Closes and drops the interface object (errors ignored). The object
  // itself is kept until the next port or the link's end, as a release may
  // come from inside the port's own data-ready notification.
  void release();

  // Writes the text byte by byte, stopping at the first byte not written.
  // False for an empty text or a failed byte.
  bool sendText(const QByteArray &text);
  // What the LineBox has queued, possibly nothing. When it reports bytes
  // it cannot deliver (reset or re-plugged), it is opened again with its
  // set-up, silently; if that fails, or the next look finds the same, the
  // LineBox counts as lost.
  QByteArray receivePending();

  // The LineBox vanished: unplugged, a port error, or it cannot be opened
  // again.
  bool lost() const;

  // Appends what the LineBox has queued to rxText; true when anything came.
  // No answer line comes near RxTextLimit: of a LineBox that sends on and
  // on without a line end only the newest bytes are kept, so the buffer
  // stays bounded and the line end with the answer before it still counts.
  bool receiveText();
  static constexpr qsizetype RxTextLimit = 4096;

  QByteArray rxText;      // what the remote engines have received and not yet used
  bool lastSendOk = true; // result of the last send

private:
  std::unique_ptr<BytePort> m_port;
  std::unique_ptr<BytePort> m_retired;
  bool m_open = false;
  bool m_reopened = false; // opened again since the last good read
  bool m_lost = false;
};

} // namespace tolmaset
