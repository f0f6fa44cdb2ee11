/*
 * Runs one upload as an Engine. prepare reads and checks the file, and start queues the opening
 * sequence on the step queue. The runner then calls step, which first runs due queue work, then
 * reads the module's reply, answers "A", "O" or "K", sends the nudge, and ends the upload on
 * timeout or a dropped link. finish and cancel both clear the queue and return to Idle; only
 * finish calls onFinished.
 */
#include "talker/DiriruUpload.h"

#include "app/CommLog.h"
#include "link/BytePort.h"
#include "texts/LanguageTable.h"

namespace tolmaset {

DiriruUpload::DiriruUpload(BytePort &port, const Clock &clock, const LanguageTable &texts, CommLog *log)
    : m_port(port), m_clock(clock), m_texts(texts), m_log(log), m_queue(clock), m_link(port, clock, m_queue) {
}

DiriruUpload::~DiriruUpload() = default;

BytePort *DiriruUpload::port() const {
  return &m_port;
}

bool DiriruUpload::start(const DiriruRow &row, const QString &voicePath) {
  return prepare(row, voicePath) && start();
}

bool DiriruUpload::prepare(const DiriruRow &row, const QString &voicePath) {
  if (running())
    return false;
  DiriruVoiceFile file;
  QString error;
  if (!readDiriruVoiceFile(voicePath, &file, &error)) {
    // m_row is set even when reading fails, so row() names the failed message. refuse also clears
    // m_prepared, so an earlier prepared file can no longer be started.
    m_row = &row;
    log(diriruWriteLogLine(row));
    refuse(Ending::FileError, error, QStringLiteral("Error write msg%1: ").arg(row.writeLogNumber) + error);
    return false;
  }
  return prepare(row, file);
}

bool DiriruUpload::prepare(const DiriruRow &row, const DiriruVoiceFile &file) {
  if (running())
    return false;
  log(diriruWriteLogLine(row));
  m_row = &row;
  m_file = file;
  // Every per-upload field is reset, and the timestamps go back to -1, meaning not yet, so a
  // second upload starts from nothing left by the first.
  m_prepared = false;
  m_ending = Ending::None;
  m_message.clear();
  m_detail.clear();
  m_suffixShown = false;
  m_progress = 0;
  m_progressVisible = false;
  m_blocksSent = 0;
  m_nudges = 0;
  m_nextBlock = 0;
  m_streamStartUs = -1;
  m_commandUs = -1;
  m_lastRequestUs = -1;

  QString error;
  // The side file is written before the size check, so a refused file still gets one.
  if (!writeDiriruSideFile(file.path, file.bytes, &error)) {
    refuse(Ending::FileError, error, QStringLiteral("Error write msg%1: ").arg(row.writeLogNumber) + error);
    return false;
  }
  const int blocks = file.blocks();
  m_sizeLabel = diriruSizeLabel(row, blocks);
  log(m_sizeLabel);
  if (!diriruAccepts(row, blocks)) {
    refuse(Ending::Refused, DiriruTooBigMessage, diriruTooBigLogLine(row, file.path));
    // This is set after refuse, which clears m_detail. For H1, 300 blocks give "300 blocks; the h1
    // message takes at most 288".
    m_detail = QStringLiteral("%1 blocks; the %2 message takes at most %3")
                   .arg(blocks)
                   .arg(QLatin1String(row.name))
                   .arg(row.refusedFrom - 1);
    return false;
  }
  m_prepared = true;
  return true;
}

void DiriruUpload::refuse(Ending e, const QString &message, const QString &logLine) {
  m_prepared = false;
  m_ending = e;
  m_message = message;
  m_detail.clear();
  log(logLine);
}

bool DiriruUpload::start() {
  if (running() || !m_prepared || !m_row)
    return false;
  // Cleared at once so the same prepared file cannot be started twice.
  m_prepared = false;
  begin();
  return true;
}

void DiriruUpload::begin() {
  m_state = State::Opening;
  // An open port with its link intact is used as it stands. Otherwise the link manager releases
  // the port and opens the link anew.
  const bool held = m_port.isOpen() && !m_port.linkLost();
  if (!held) {
    m_link.releasePort();
    m_link.OpenLink();
  }
  // Everything from here on is queued and runs from step, one deadline at a time. held is captured
  // because only a link opened here is checked with LinkConnected.
  m_queue.then([this, held] {
    if (!m_port.isOpen() || (!held && !m_link.LinkConnected())) {
      finish(Ending::LinkLost,
             QStringLiteral("the communicator's USB interface cannot be opened (%1)").arg(m_port.uri()));
      return;
    }
    // Stale bytes are no request: they are dropped until the line is quiet.
    m_link.ReadPending();
    m_quietSinceUs = m_clock.nowUs();
    const qint64 giveUpUs = m_quietSinceUs + QuietLimitUs;
    m_queue.waitFor(
        [this, giveUpUs] {
          const qint64 now = m_clock.nowUs();
          // Each read that brings bytes restarts the quiet period. Bytes at 0, 30 and 50 ms make
          // the line quiet at about 90 ms, and the wait ends regardless 1 s after it began.
          if (!m_link.ReadPending().isEmpty())
            m_quietSinceUs = now;
          return now - m_quietSinceUs >= QuietUs || now >= giveUpUs;
        },
        QuietPollUs);
    m_queue.then([this] {
      m_commandUs = m_clock.nowUs();
      write('M');
    });
    m_queue.wait(CommandPauseUs);
    m_queue.then([this] { write(quint8(m_row->digit)); });
    m_queue.wait(CommandPauseUs);
    m_queue.then([this] {
      // The tick count starts here, so the digit counts as the first request.
      m_state = State::WaitingForA;
      m_lastRequestUs = m_clock.nowUs();
      m_nudged = false;
      progress();
    });
  });
  requestStep();
}

void DiriruUpload::cancel() {
  if (!running())
    return;
  m_queue.clear();
  // Unlike finish, this calls neither onFinished nor onProgress and leaves message() and detail()
  // as they were.
  m_state = State::Idle;
  m_ending = Ending::Cancelled;
  m_progressVisible = false;
}

int DiriruUpload::tickCounter() const {
  if (m_lastRequestUs < 0 || (m_state != State::WaitingForA && m_state != State::Streaming))
    return 0;
  // Counts whole 16 ms ticks: 800 ms after the last request gives 50.
  return int((m_clock.nowUs() - m_lastRequestUs) / TickUs);
}

qint64 DiriruUpload::nextDeadlineUs() const {
  if (!m_queue.idle()) {
    const qint64 d = m_queue.deadlineUs();
    // A queue with no deadline of its own asks to be stepped at once.
    return d >= 0 ? d : m_clock.nowUs();
  }
  if (m_state != State::WaitingForA && m_state != State::Streaming)
    return -1;
  // Before the nudge, the deadline is tick 495, 7.92 s after the last request. After it, the
  // deadline is tick 501, 8.016 s, where step ends the upload.
  return m_lastRequestUs + (m_nudged ? TimeoutTicks + 1 : NudgeTick) * TickUs;
}

void DiriruUpload::step() {
  // While paced bytes or pauses are still pending, the reply stays unread.
  if (!m_queue.idle() && !m_queue.run())
    return; // a block or the nudge is still being paced out
  // Only the two listening states take replies. Opening is still queue work, and Closing waits for
  // its queued finish.
  if (m_state != State::WaitingForA && m_state != State::Streaming)
    return;
  if (!m_port.isOpen() || m_port.linkLost()) {
    finish(Ending::LinkLost,
           QStringLiteral("the link to the communicator dropped after %1 blocks").arg(m_blocksSent));
    return;
  }
  const qint64 now = m_clock.nowUs();
  const QByteArray reply = m_link.ReadPending();
  // The timeout is checked before the reply is handled, so bytes that arrive after tick 500 no
  // longer count.
  if (now >= m_lastRequestUs + (TimeoutTicks + 1) * TickUs) {
    finish(Ending::TimedOut,
           m_state == State::WaitingForA
               ? QStringLiteral("no \"A\" from the module after \"M\",\"%1\"").arg(QLatin1Char(m_row->digit))
               : QStringLiteral("no request from the module after block %1").arg(m_blocksSent));
    return;
  }
  if (!reply.isEmpty())
    answer(reply, now);
  // The state is checked again because a "K" just handled moved to Closing, and an "A" or "O" has
  // reset m_nudged and the request time.
  if ((m_state == State::WaitingForA || m_state == State::Streaming) && !m_nudged &&
      now >= m_lastRequestUs + NudgeTick * TickUs)
    nudge();
  m_queue.run(); // the first byte of a paced block goes out now
  progress();
}

// A reply is everything read at once, compared as a whole.
void DiriruUpload::answer(const QByteArray &reply, qint64 now) {
  // Every "A" restarts from block 0 and resets the sent count, while the duration suffix is added
  // to the label only once.
  if (reply == "A") {
    m_lastRequestUs = now;
    m_nudged = false;
    m_state = State::Streaming;
    m_streamStartUs = now;
    m_progress = 1;
    m_progressVisible = true;
    m_blocksSent = 0;
    sendBlock(0, true);
    m_nextBlock = 1;
    log(DiriruStartLogLine);
    if (!m_suffixShown) {
      m_sizeLabel += QLatin1String(m_row->durationSuffix);
      m_suffixShown = true;
    }
  } else if (reply == "O" && m_state == State::Streaming) {
    m_lastRequestUs = now;
    m_nudged = false;
    // Capped at capacity + 1, so fill blocks sent past the file cannot push the bar beyond its
    // maximum.
    m_progress = qMin(m_progress + 1, progressMaximum());
    sendBlock(m_nextBlock++, false);
  } else if (reply == "K") {
    // On "K" the bar is set to the row's capacity whatever was sent, and the Closing state stops
    // further answers and nudges.
    m_progress = m_row->capacity;
    log(QStringLiteral("Counter: ") + QString::number(m_progress));
    log(DiriruEndLogLine);
    m_state = State::Closing;
    m_queue.wait(EndPauseUs);
    m_queue.then([this] { finish(Ending::Done); });
  }
}

void DiriruUpload::sendBlock(int index, bool paced) {
  const QByteArray block = diriruWireBlock(m_file.bytes, index);
  ++m_blocksSent;
  // Unpaced bytes go out within this call. Paced ones are queued, each followed by a 1 ms wait, so
  // a first block takes about 64 ms.
  for (char c : block) {
    if (!paced) {
      write(quint8(c));
      continue;
    }
    m_queue.then([this, c] { write(quint8(c)); });
    m_queue.wait(FirstBlockPauseUs);
  }
}

void DiriruUpload::nudge() {
  m_nudged = true;
  ++m_nudges;
  // The nudge is queued like a paced block: 64 fill bytes 1 ms apart, each logging its own line.
  for (int i = 0; i < DiriruBlockSize; ++i) {
    m_queue.then([this] {
      write(DiriruFill);
      log(DiriruNudgeLogLine);
    });
    m_queue.wait(FirstBlockPauseUs);
  }
}

void DiriruUpload::finish(Ending e, const QString &detail) {
  m_queue.clear();
  m_state = State::Idle;
  m_ending = e;
  m_detail = detail;
  // Only a timeout or a lost link gets user text, taken from the language table's "Remote"
  // section, entry 36. Refused and FileError texts are set by refuse, and Done has none.
  m_message = (e == Ending::TimedOut || e == Ending::LinkLost) ? m_texts.text(QStringLiteral("Remote"), 36)
                                                               : QString();
  m_progressVisible = false;
  progress();
  // Called last, after state, ending and texts are final, so the handler sees the finished upload.
  if (onFinished)
    onFinished(e);
}

void DiriruUpload::write(quint8 byte) {
  // The result is kept for the dialog; a byte that did not go out does not
  // change what comes next (a dropped link ends the upload by itself).
  m_lastWriteOk = m_port.isOpen() && m_port.WriteByte(byte);
}

void DiriruUpload::log(const QString &line) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

void DiriruUpload::progress() {
  if (onProgress)
    onProgress();
}

} // namespace tolmaset
