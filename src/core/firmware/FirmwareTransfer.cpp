/*
 * Runs the firmware transfer as an Engine. start() queues the optional "F" prefix, its pause and
 * the "x". step() first works through the StepQueue, then reads the pending reply, logs it and
 * passes it to handshake() or transfer(). Both of these lead to pump(), which writes one frame
 * byte and clears m_sendAllowed until an answer, a time-out or a restart sets it again. Every
 * ending except cancel() goes through end(), which clears the queue, logs the ending, closes the
 * log and calls onProgress, then onFinished.
 */
#include "firmware/FirmwareTransfer.h"

#include "link/BytePort.h"
#include "link/Converters.h"
#include "texts/LanguageTable.h"

namespace tolmaset {

// m_queue is declared before m_link, so it is already constructed when the link is given it.
FirmwareTransfer::FirmwareTransfer(BytePort &port, const Clock &clock, const LanguageTable &texts)
    : m_port(port), m_clock(clock), m_texts(texts), m_queue(clock), m_link(port, clock, m_queue) {}

FirmwareTransfer::~FirmwareTransfer() = default;

BytePort *FirmwareTransfer::port() const { return &m_port; }

QString FirmwareTransfer::endingText(Ending e) {
  switch (e) {
  case Ending::Finish:
    return QStringLiteral("Finish");
  case Ending::Error:
    return QStringLiteral("ERROR");
  case Ending::ErrorTime:
    return QStringLiteral("ERROR/TIME");
  case Ending::ErrorConnection:
    return QStringLiteral("Error conection");
  case Ending::None:
    break;
  }
  return {};
}

// The drain is queued behind the opening, so it runs only after the opening's steps are done, and
// only when the port ended up open.
void FirmwareTransfer::openLink() {
  m_link.OpenLink();
  m_queue.then([this] {
    if (m_port.isOpen())
      m_link.ReadPending(); // stale bytes are not the loader's
  });
  requestStep();
}

// The log is created before any state is reset, so a failed create leaves the previous run's
// counters, status and message as they were.
bool FirmwareTransfer::start(const FirmwareImage &image, bool loaderPrefix) {
  if (m_running || image.frames.isEmpty())
    return false;
  m_error.clear();
  if (!m_log.create(m_texts)) {
    m_error = QStringLiteral("%1: %2").arg(m_log.path(), m_log.errorString());
    return false;
  }
  m_image = image;
  m_phase = Phase::Prefix;
  m_running = true;
  m_ending = Ending::None;
  m_message.clear();
  m_status = QStringLiteral("--------");
  m_tone = Tone::Normal;
  m_lastSent.clear();
  // Frame and byte counters are 1-based; pump() reads frames.at(m_frame - 1).at(m_byte - 1).
  m_frame = 1;
  m_byte = 1;
  m_retries = 0;
  m_connects = 0;
  m_writeFails = 0;
  m_framesDone = 0;
  m_sendAllowed = false;
  m_nextTickUs = -1;
  m_waitFromUs = -1;
  m_connectUs = -1;
  m_startUs = m_clock.nowUs();
  if (loaderPrefix) {
    m_queue.then([this] { m_link.SendText(QByteArrayLiteral("F")); });
    m_queue.wait(PrefixPauseUs);
  }
  // The phase becomes Handshake only when the "x" has gone out, so step() ignores replies during
  // the prefix. The first "w" is due one tick later.
  m_queue.then([this] {
    m_link.SendText(QByteArrayLiteral("x"));
    m_phase = Phase::Handshake;
    m_nextTickUs = m_clock.nowUs() + TickUs;
  });
  requestStep();
  return true;
}

void FirmwareTransfer::cancel() {
  if (!m_running)
    return;
  m_running = false;
  m_phase = Phase::Idle;
  m_queue.clear();
  m_log.finish();
}

// Whole ticks since the last byte was written while its answer is awaited; for example, 40000 µs
// after the write gives 2.
int FirmwareTransfer::waitCounter() const {
  if (m_phase != Phase::Transfer || m_sendAllowed || m_waitFromUs < 0)
    return 0;
  return int((m_clock.nowUs() - m_waitFromUs) / TickUs);
}

// While the queue has work, its deadline rules, or "now" when it has none. While an answer is
// awaited, the deadline is the time-out moment: 51 ticks, 816000 µs, after m_waitFromUs.
qint64 FirmwareTransfer::nextDeadlineUs() const {
  if (!m_queue.idle()) {
    const qint64 d = m_queue.deadlineUs();
    return d >= 0 ? d : m_clock.nowUs();
  }
  if (!m_running)
    return -1;
  switch (m_phase) {
  case Phase::Handshake:
    return m_nextTickUs;
  case Phase::Transfer:
    if (m_sendAllowed)
      return m_nextTickUs >= 0 ? m_nextTickUs : m_clock.nowUs();
    return m_waitFromUs + (WaitLimit + 1) * TickUs;
  default:
    return -1;
  }
}

// When the queue's run() returns false, the step ends there. A queue that finishes while no
// transfer is running belonged to openLink(), so only progress is reported.
void FirmwareTransfer::step() {
  if (!m_queue.idle()) {
    if (!m_queue.run())
      return;
    if (!m_running) {
      progress(); // the link has opened (or failed to)
      return;
    }
  }
  if (!m_running || m_phase == Phase::Prefix)
    return;
  const qint64 now = m_clock.nowUs();
  // Everything received since the last step is one reply, so "O" and "K" arriving together read as
  // "OK" and match no case.
  const QByteArray reply = m_link.ReadPending();
  if (!reply.isEmpty())
    logReply(reply, now);
  if (m_phase == Phase::Handshake)
    handshake(reply, now);
  else
    transfer(reply, now);
  progress();
}

// On "Y", the first byte goes out from this same step. Otherwise one "w" is sent per tick, and the
// counter is checked after sending, so the 101st unanswered poll (101 > ConnectLimit 100) ends the
// run.
void FirmwareTransfer::handshake(const QByteArray &reply, qint64 now) {
  if (reply == "Y") {
    m_phase = Phase::Transfer;
    m_status = QStringLiteral("Connect");
    m_log.line(m_status);
    m_connectUs = now;
    m_sendAllowed = true;
    m_nextTickUs = -1;
    pump(now);
    return;
  }
  if (now < m_nextTickUs)
    return;
  m_link.SendText(QByteArrayLiteral("w"));
  m_lastSent = ByteToHex('w').toLatin1();
  ++m_connects;
  if (m_connects > ConnectLimit) {
    m_connects = 0;
    end(Ending::ErrorConnection);
    return;
  }
  m_nextTickUs = now + TickUs;
}

void FirmwareTransfer::transfer(const QByteArray &reply, qint64 now) {
  if (!m_sendAllowed) {
    // After a frame's tenth byte the counters already name the next frame,
    // but the loader has not confirmed this one yet. A restart then sends
    // the unconfirmed frame again (the loader writes the same words at the
    // same address) instead of leaving it unwritten.
    bool unconfirmed = m_byte == 1;
    auto restartFrame = [&] {
      m_byte = 1;
      if (unconfirmed)
        --m_frame;
      unconfirmed = false;
    };
    // Time-out, with no answer 51 ticks after the write: the frame restarts from byte 1. Only "P",
    // "O" or "K" reset m_retries, so the 11th time-out in a row (11 > RetryLimit) ends with
    // ERROR/TIME.
    if (now >= m_waitFromUs + (WaitLimit + 1) * TickUs) {
      m_sendAllowed = true;
      ++m_retries;
      if (m_retries > RetryLimit) {
        end(Ending::ErrorTime);
        return;
      }
      m_waitFromUs = now;
      restartFrame();
      m_tone = Tone::Magenta;
    }
    if (reply == "P") {
      m_sendAllowed = true;
      m_waitFromUs = now;
      restartFrame();
      m_retries = 0;
      m_tone = Tone::Blue;
    }
    if (reply.startsWith('Z')) {
      // Pushing m_frame past the count makes the following pump() end with Finish.
      m_frame = m_image.count() + 100000;
      m_framesDone = m_image.count();
      m_sendAllowed = true;
    }
    // m_byte is 1 only right after a frame's tenth byte, where the loader must answer "K"; an "O"
    // there ends with Error below.
    if (reply == "O" && m_byte > 1) {
      m_sendAllowed = true;
      m_retries = 0;
    }
    if (reply == "K") {
      m_sendAllowed = true;
      m_retries = 0;
      if (m_byte != 1) {
        m_byte = 1; // the loader lost the frame: send it again
        pump(now);
        return;
      }
      // m_frame already names the next frame; after frame 3's tenth byte, m_frame is 4, so
      // framesDone becomes 3.
      m_framesDone = m_frame - 1;
    }
    if ((reply == "O" && m_byte == 1) || reply == "E") {
      end(Ending::Error);
      return;
    }
  }
  pump(now);
}

// Ending with Finish once m_frame exceeds the image count is how both the last frame's "K" and a
// "Z" finish the run.
void FirmwareTransfer::pump(qint64 now) {
  if (!m_running || !m_sendAllowed)
    return;
  if (m_frame > m_image.count()) {
    end(Ending::Finish);
    return;
  }
  if (m_nextTickUs >= 0 && now < m_nextTickUs)
    return; // a failed write is tried again at the next tick
  const quint8 b = m_image.frames.at(m_frame - 1).at(m_byte - 1);
  m_lastSent = ByteToHex(b).toLatin1();
  if (!m_link.SendText(QByteArray(1, char(b)))) {
    m_tone = Tone::Blue;
    if (++m_writeFails >= WriteFailLimit) {
      end(Ending::Error, QStringLiteral("the communicator takes no more bytes (%1 writes failed in a row); "
                                        "check the USB cable and try again")
                             .arg(WriteFailLimit));
      return;
    }
    m_nextTickUs = now + TickUs;
    return;
  }
  // A successful write resets the failure count, so only WriteFailLimit failed writes in a row end
  // the run.
  m_writeFails = 0;
  m_nextTickUs = -1;
  m_sendAllowed = false;
  m_waitFromUs = now;
  m_tone = Tone::Normal;
  // After the tenth byte, the counters already point at byte 1 of the next frame before its "K"
  // arrives; transfer() reads m_byte == 1 as "a frame awaits confirmation".
  if (++m_byte == 11) {
    m_byte = 1;
    ++m_frame;
  }
}

// step() calls this before handshake() or transfer() react, so the logged frame, byte and counters
// are those in force when the reply arrived.
void FirmwareTransfer::logReply(const QByteArray &reply, qint64 now) {
  Q_UNUSED(now);
  QByteArray line = m_lastSent;
  line += "<=>";
  line += reply;
  line += "  " + QByteArray::number(m_frame) + "  " + QByteArray::number(m_byte);
  line += "  RPT1:" + QByteArray::number(waitCounter()) + "  RPT2:" + QByteArray::number(m_retries);
  m_log.line(line);
}

// Clearing the queue keeps any queued send from outliving the run; the log is closed before
// onFinished is called.
void FirmwareTransfer::end(Ending e, const QString &detail) {
  m_running = false;
  m_phase = Phase::Idle;
  m_queue.clear();
  m_ending = e;
  m_status = endingText(e);
  m_log.line(m_status);
  switch (e) {
  case Ending::Finish:
    m_message = m_texts.message(28);
    break;
  case Ending::Error:
    m_message = m_texts.text(QStringLiteral("Firmware"), 6);
    if (!detail.isEmpty())
      m_message += QStringLiteral(": ") + detail;
    break;
  case Ending::ErrorTime:
    m_message = m_texts.message(30);
    break;
  case Ending::ErrorConnection:
    m_message = m_texts.message(38) + QStringLiteral("\r\n") + m_texts.message(39);
    break;
  case Ending::None:
    break;
  }
  m_log.finish();
  progress();
  if (onFinished)
    onFinished(e);
}

void FirmwareTransfer::progress() {
  if (onProgress)
    onProgress();
}

} // namespace tolmaset
