#pragma once
// The link to the communicator's USB interface: opening and configuring it
// (two attempts), draining waiting bytes, sending a text, and the link
// state the rest of the program reads. Its pauses are items of the owning
// engine's StepQueue, so they are waited out, never slept.
//
// Names: the link operations and state of the system keep their names
// (OpenLink, ReadPending, SendText, LinkPort, LinkStatusText, LinkConnected,
// IdentityPollArmed); helpers of our own are lowerCamelCase (releasePort).

#include "link/BytePort.h"
#include "link/Engine.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tolmaset {

inline const QString LinkStatusOk = QStringLiteral("OK-Alarm");
inline const QString LinkStatusNone = QStringLiteral("------------"); // twelve hyphens

class LinkManager {
public:
  // The port object lives as long as the manager; "creating TFT232" is
  // opening it, "releasing" closing it.
  LinkManager(BytePort &port, const Clock &clock, StepQueue &queue);

  BytePort &port() const { return m_port; }

  // LinkPort: true while the interface is held open.
  bool LinkPort() const { return m_port.isOpen(); }
  QString LinkStatusText() const { return m_statusText; }
  bool LinkConnected() const { return m_connected; }
  // Whether the information tick sends the identity query.
  bool IdentityPollArmed() const { return m_identityPollArmed; }
  void setIdentityPollArmed(bool on) { m_identityPollArmed = on; }

  // Queues the two open attempts (5 ms pauses, then 1 ms pauses after a
  // failure). A device still held from the previous open is released
  // first, and opened again once its 10 ms close pause has passed.
  void OpenLink();
  // Closes the held interface (errors ignored); a new open waits 10 ms.
  void releasePort();

  // All waiting bytes, in arrival order. When a read fails while bytes
  // are reported waiting, the link is re-established in the background
  // (queued); a failure of that is ignored.
  QByteArray ReadPending();
  // Writes byte by byte, stops at the first failure; false for an empty
  // text. Pauses between bytes are the caller's.
  bool SendText(const QByteArray &text);

private:
  void queueOpen(std::function<void(bool opened)> next);
  void queueAttempt(qint64 pauseUs, bool retryOnFailure);
  bool configure();
  const Clock &m_clock;
  BytePort &m_port;
  StepQueue &m_queue;
  QString m_statusText = LinkStatusNone;
  bool m_connected = false;
  bool m_identityPollArmed = false;
  qint64 m_reopenNotBeforeUs = 0;
};

} // namespace tolmaset
