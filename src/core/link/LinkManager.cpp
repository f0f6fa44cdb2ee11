#include "link/LinkManager.h"

namespace tolmaset {

namespace {
constexpr qint64 ClosePauseUs = 10000;
constexpr qint64 FirstAttemptPauseUs = 5000;
constexpr qint64 SecondAttemptPauseUs = 1000;
// How often a background open is looked at besides the port's notification.
constexpr qint64 OpenPollUs = 5000;
} // namespace

LinkManager::LinkManager(BytePort &port, const Clock &clock, StepQueue &queue)
    : m_clock(clock), m_port(port), m_queue(queue) {}

void LinkManager::releasePort() {
  if (!m_port.isOpen())
    return;
  m_port.close(); // a failing close is ignored: the port reports nothing
  m_reopenNotBeforeUs = m_clock.nowUs() + ClosePauseUs;
}

bool LinkManager::configure() {
  // 9600 baud, bit mode reset, DTR set, RTS cleared; 8N1 is the default.
  m_port.SetBitModeReset(0, 0);
  m_port.Dtr(false);
  m_port.Rts(true);
  m_port.SetBaud(9600);
  return true;
}

void LinkManager::OpenLink() {
  m_queue.then([this] {
    if (m_port.isOpen()) {
      // The device is still held from the previous open, so the first
      // attempt cannot open it: release it and go on with the second. The
      // state the others read changes only with the outcome, so nobody sees
      // the link gone for the moment in between.
      releasePort();
      queueAttempt(SecondAttemptPauseUs, false);
    } else {
      queueAttempt(FirstAttemptPauseUs, true);
    }
  });
}

// A port that opens slowly does so in the background: later steps wait for
// it, so the engine's thread is never held up by a bus scan.
void LinkManager::queueOpen(std::function<void(bool opened)> next) {
  m_queue.waitUntil(m_reopenNotBeforeUs);
  m_queue.then([this] { m_port.beginOpen(); });
  m_queue.waitFor([this] { return m_port.openDone(); }, OpenPollUs);
  m_queue.then([this, next = std::move(next)] {
    bool opened = false;
    try {
      m_port.finishOpen();
      opened = m_port.isOpen();
    } catch (const std::exception &) {
      opened = false;
    }
    next(opened);
  });
}

void LinkManager::queueAttempt(qint64 pauseUs, bool retryOnFailure) {
  queueOpen([this, pauseUs, retryOnFailure](bool opened) {
    if (!opened) {
      if (retryOnFailure) {
        releasePort();
        queueAttempt(SecondAttemptPauseUs, false);
        return;
      }
      m_statusText = LinkStatusNone;
      m_connected = false;
      return;
    }
    m_queue.wait(pauseUs);
    m_queue.then([this] {
      if (!m_port.isOpen()) { // dropped during the pause
        m_statusText = LinkStatusNone;
        m_connected = false;
        return;
      }
      configure();
      m_statusText = LinkStatusOk;
      m_connected = true;
    });
    m_queue.wait(pauseUs);
  });
}

QByteArray LinkManager::ReadPending() {
  QByteArray result;
  if (!m_port.isOpen())
    return result;
  const int n = m_port.RxCount();
  bool failed = false;
  for (int i = 0; i < n; ++i) {
    quint8 b = 0;
    if (!m_port.ReadByte(b)) {
      failed = true;
      break;
    }
    result.append(char(b));
  }
  if (n > 0 && !failed)
    return result;
  if (m_port.RxCount() > 0) {
    // Bytes reported that cannot be read: re-establish the link with the
    // first attempt's set-up; a failure of this is ignored.
    m_queue.then([this] {
      releasePort();
      queueOpen([this](bool opened) {
        if (!opened)
          return;
        m_queue.wait(FirstAttemptPauseUs);
        m_queue.then([this] {
          if (!m_port.isOpen())
            return;
          configure();
          m_statusText = LinkStatusOk;
          m_connected = true;
        });
        m_queue.wait(FirstAttemptPauseUs);
      });
    });
  }
  return result;
}

bool LinkManager::SendText(const QByteArray &text) {
  if (text.isEmpty() || !m_port.isOpen())
    return false;
  bool ok = false;
  for (char c : text) {
    ok = m_port.WriteByte(quint8(c));
    if (!ok)
      break;
  }
  return ok;
}

} // namespace tolmaset
