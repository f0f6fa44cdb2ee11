/*
 * Runs a remote session through a LineBox: opening it, a connect script of command and answer
 * steps, a repeating keep-alive script once connected, and the hang-up sequence that ends an
 * attempt. step() drives everything. It first runs the actions and pauses waiting in m_queue, then
 * does Timer3 tick work until nothing is due, and nextDeadlineUs tells when to call it again.
 * cancel, disconnect and the keep-alive controls hand themselves to m_mail while a step is
 * running. Callbacks are posted to m_mail as well, and state changes are reported through
 * stateChanged.
 */
#include "remote/RemoteConnection.h"

#include "app/CommLog.h"
#include "texts/LanguageTable.h"

#include <QTime>

namespace tolmaset {

namespace {

// Both limits add one tick to their tick count and are measured from m_tickZeroUs.
constexpr qint64 AnswerTimeoutUs = (AnswerTimeoutTicks + 1) * RemoteTickUs;
constexpr qint64 KeepAlivePauseUs = (KeepAlivePauseTicks + 1) * RemoteTickUs;

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QString Ended = QStringLiteral(">>> Remote programing ended <<<");

// These connect steps get ShortPauseUs on top of the step pause. Steps 4 and 9 get LongPauseUs in
// sendStep.
bool pausesBefore(int step) {
  return step == 2 || step == 3 || step == 5 || step == 7 || step == 11 || step == 12;
}

QByteArray timeOfDay() {
  return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toLatin1();
}

} // namespace

// Builds the text from the "Remote" section of the language table plus detail. The time-out,
// mismatch and confirmation kinds share key 33 as a prefix, with the failed item quoted after it.
QString RemoteMessage::text(const LanguageTable &t) const {
  const auto r = [&t](int key) { return t.text(QStringLiteral("Remote"), key); };
  const QString cannot = r(33);
  switch (kind) {
  case Kind::None:
    return QString();
  case Kind::LineBoxNotConnected:
    return r(31);
  case Kind::NotSelected:
    return r(32);
  case Kind::LineBoxMissing:
    return r(37) + u' ' + detail + u' ' + r(38);
  case Kind::OpenFailed:
  case Kind::LineBoxLost:
    return r(39) + u' ' + detail + u' ' + r(38);
  case Kind::TimeoutRepeat:
    return cannot + QStringLiteral(" '") + r(43) + u'\'';
  case Kind::TimeoutErr:
    return cannot + QStringLiteral(" '") + r(44) + u'\'';
  case Kind::NotReplay:
    return cannot + QStringLiteral(" '") + r(41) + detail + u'\'';
  case Kind::SelectNotConfirmed:
    return cannot + QStringLiteral("'B -> A'");
  case Kind::KeepAliveNotConfirmed:
    return cannot + QStringLiteral("'8A -> B'");
  case Kind::WaitingForHangUp:
    return r(30);
  }
  return QString();
}

RemoteConnection::RemoteConnection(const Clock &clock, CommLog *log)
    : m_clock(clock), m_log(log), m_queue(clock) {}

RemoteConnection::~RemoteConnection() = default;

// --- engine ---------------------------------------------------------------

void RemoteConnection::step() {
  // A step called while one is already running returns at once.
  if (m_mail.inStep())
    return;
  m_mail.beginStep();
  // Each pass checks for a vanished LineBox, runs queued actions until a pause blocks, then does
  // one tick. The bound of 256 stops a tick that keeps acting from looping without end.
  for (int guard = 0; guard < 256; ++guard) {
    if (m_link.port() && m_link.lost()) {
      lineBoxVanished();
      // release has dropped the port, so the next pass gets past this check.
      continue;
    }
    if (!m_queue.run())
      break; // a pause is running
    if (m_handlerEnds) {
      // Timer3 starts again when its handler is over: the ticks count from here.
      m_handlerEnds = false;
      m_tickZeroUs = m_clock.nowUs();
    }
    if (!tick())
      break;
  }
  m_mail.endStep();
}

qint64 RemoteConnection::nextDeadlineUs() const {
  // A waiting queue action sets the next wake-up. Otherwise the tick's own deadline does, and -1
  // means nothing is due by time.
  if (!m_queue.idle())
    return m_queue.deadlineUs();
  if (!m_timer3)
    return -1;
  if (m_remoteConnected)
    return m_keepAliveWaiting ? m_tickZeroUs + KeepAlivePauseUs : -1;
  if (m_connecting)
    return m_link.rxText.endsWith(CrLf) ? m_clock.nowUs() : m_tickZeroUs + AnswerTimeoutUs;
  return -1;
}

// One Timer3 tick's work that is due now. True when it acted.
bool RemoteConnection::tick() {
  if (!m_timer3)
    return false;
  const qint64 now = m_clock.nowUs();
  if (m_remoteConnected) {
    // The pause counts from m_tickZeroUs, which step() resets after the handler that reached step
    // 0.
    if (m_keepAliveWaiting) {
      if (now < m_tickZeroUs + KeepAlivePauseUs)
        return false;
      m_keepAliveWaiting = false;
      ++m_cycles;
      sendCurrent(true);
      notify();
      return true;
    }
    receive(); // no answer time-out while connected
    // Only a line ending in CR LF is handled. A partial line stays in rxText.
    if (!m_link.rxText.endsWith(CrLf))
      return false;
    processConnectedLine();
    return true;
  }
  if (!m_connecting)
    return false;
  // The deadline is checked before reading, so an answer still unread at that point is discarded
  // by answerTimeout.
  if (now >= m_tickZeroUs + AnswerTimeoutUs) {
    answerTimeout();
    return true;
  }
  receive();
  if (!m_link.rxText.endsWith(CrLf))
    return false;
  processConnectingLine();
  return true;
}

// Appends what the LineBox sent to rxText and logs the whole of it.
void RemoteConnection::receive() {
  if (!m_link.receiveText())
    return;
  if (m_link.rxText.size() > 2)
    logRaw("    > " + QByteArray::number(m_step) + " receive: " + m_link.rxText + "         /" + timeOfDay() +
           "/");
}

// A time-out resends the command. After more than m_repeatLimit time-outs with no complete line
// between them, the attempt fails; before that, whatever came meanwhile is dropped.
void RemoteConnection::answerTimeout() {
  sendCurrent(true);
  setLamp(StatusLamp::Lime);
  m_handlerEnds = true;
  if (++m_repeat > m_repeatLimit) {
    endConnection({RemoteOutcome::Reason::Failed, {RemoteMessage::Kind::TimeoutRepeat, {}}, false});
    return;
  }
  m_link.receivePending();
  m_link.rxText.clear();
}

void RemoteConnection::processConnectingLine() {
  // rxText ends in CR LF here, so chopped(2) leaves only the answer.
  const QByteArray line = m_link.rxText.chopped(2);
  const QByteArray command = m_script.commands[m_step];
  if (m_callbacks.trace)
    m_callbacks.trace(" -p- " + line + " -v- " + command);
  m_link.rxText.clear();
  m_repeat = 0;
  m_handlerEnds = true;
  // Consecutive ERR answers resend the command and count in m_err. Any other line resets that
  // count.
  if (line == "ERR") {
    sendCurrent(true);
    setLamp(StatusLamp::Red);
    if (++m_err > m_repeatLimit)
      endConnection({RemoteOutcome::Reason::Failed, {RemoteMessage::Kind::TimeoutErr, {}}, false});
    return;
  }
  m_err = 0;
  // The reset step never counts a mismatch. A wrong line only turns the lamp olive and waits for
  // the next one.
  if (m_script.answers[m_step] == ResetAnswer) {
    // Only the last five characters count: the LineBox may put text in front.
    if (line.endsWith(ResetAnswer)) {
      setLamp(StatusLamp::Normal);
      m_lampText = QStringLiteral("Connecting");
      advance();
    } else {
      setLamp(StatusLamp::Olive);
    }
    return;
  }
  if (line == m_script.answers[m_step]) {
    m_mismatch = 0;
    setLamp(StatusLamp::Normal);
    advance();
    return;
  }
  // Going back to step 5 counts against ParallelSelectLimit in sendStep.
  if (m_step == 7 || m_step == 11) {
    // No confirmation: select the communicator again, or send "8A" again.
    setStep(m_step == 7 ? 5 : 9);
    setLamp(StatusLamp::Purple);
    sendStep();
    return;
  }
  // Other steps keep waiting. m_mismatch resets only on a matching line.
  if (++m_mismatch > m_repeatLimit)
    endConnection({RemoteOutcome::Reason::Failed,
                   {RemoteMessage::Kind::NotReplay, QString::fromLatin1(command)},
                   false});
}

// After step 4 the queue waits the dial pause, the GSM one when the fields ask for it. Passing the
// last step hands over to startConnection.
void RemoteConnection::advance() {
  if (m_step == 4)
    m_queue.wait(m_fields.gsm ? DialPauseGsmUs : DialPauseUs);
  m_queue.then([this] {
    setStep(m_step + 1);
    if (m_step >= m_length) {
      startConnection();
      setLamp(StatusLamp::Fuchsia);
      return;
    }
    sendStep();
  });
}

// Example: step 5 waits StepPauseUs plus ShortPauseUs. Step 9 waits StepPauseUs plus LongPauseUs.
void RemoteConnection::sendStep() {
  const int step = m_step;
  m_queue.wait(StepPauseUs);
  if (pausesBefore(step))
    m_queue.wait(ShortPauseUs);
  if (step == 4 || step == 9)
    m_queue.wait(LongPauseUs);
  m_queue.then([this] {
    // Earlier steps reset the select retry count. Coming back to 5 from step 7 does not reset it.
    if (m_step < 5)
      m_parallelRetries = 0;
    if (m_step == 5 && ++m_parallelRetries > ParallelSelectLimit) {
      cancelAttempt(CancelKind::BeforeSelect,
                    {RemoteOutcome::Reason::Failed, {RemoteMessage::Kind::SelectNotConfirmed, {}}, false});
      return;
    }
    sendCurrent(true);
  });
}

void RemoteConnection::sendCurrent(bool logIt) {
  const QByteArray command = m_script.commands[m_step];
  m_link.lastSendOk = m_link.sendText(command);
  if (logIt)
    logRaw("    > " + QByteArray::number(m_step) + " send: " + command + "        /" + timeOfDay() + "/");
  if (m_callbacks.commandSent)
    m_callbacks.commandSent(m_step, command);
}

// Switches to the keep-alive script at step 0 with fresh counters and the Connected commands. The
// first keep-alive command goes out unlogged after StartPauseUs.
void RemoteConnection::startConnection() {
  loadKeepAliveScript(m_script);
  m_remoteConnected = true;
  m_connectedSince = QDateTime::currentDateTime();
  m_connectedAtUs = m_clock.nowUs();
  m_cycles = 0;
  m_connecting = false;
  m_repeat = m_err = m_mismatch = 0;
  m_repeatLimit = RemoteRepeatLimit;
  m_step = 0;
  m_length = KeepAliveScriptLength;
  m_state = State::Connected;
  m_commands.connect = false;
  m_commands.readData = m_commands.writeData = m_commands.disconnect = true;
  m_commands.connectionMenu = true;
  m_timer3 = true;
  m_remoteMode = true;
  // Bytes still queued from the connect script are not taken as a keep-alive answer.
  m_link.receivePending(); // discarded
  notify();
  post([this] {
    if (m_callbacks.connected)
      m_callbacks.connected();
  });
  m_queue.wait(StartPauseUs);
  m_queue.then([this] {
    sendCurrent(false);
    m_commands.dialogConnect = true;
    log(QStringLiteral("Connect to communicator remote"));
    log(QStringLiteral("  "));
    notify();
  });
}

void RemoteConnection::processConnectedLine() {
  const QByteArray line = m_link.rxText.chopped(2);
  m_link.rxText.clear();
  m_handlerEnds = true;
  if (line == "ERR") {
    sendCurrent(true);
    if (++m_err > m_repeatLimit)
      endConnection({RemoteOutcome::Reason::Failed, {RemoteMessage::Kind::TimeoutErr, {}}, true});
    return;
  }
  m_err = 0;
  // A match advances. After the last step the cycle waits the keep-alive pause before tick()
  // resends step 0.
  if (line == m_script.answers[m_step]) {
    if (m_step == 2)
      m_mismatch = 0;
    m_step = m_step + 1 >= m_length ? 0 : m_step + 1;
    if (m_step == 0) {
      m_keepAliveWaiting = true; // counted from the end of this handler
      notify();
      return;
    }
    if (m_step == 2)
      m_queue.wait(ShortPauseUs);
    m_queue.then([this] { sendCurrent(true); });
    return;
  }
  // A wrong answer restarts the cycle at step 0 after a short pause. Mismatches add up across
  // cycles until step 2 matches.
  if (++m_mismatch > ConnectedMismatchLimit) {
    endConnection({RemoteOutcome::Reason::Failed, {RemoteMessage::Kind::KeepAliveNotConfirmed, {}}, true});
    return;
  }
  m_step = 0;
  m_queue.wait(ShortPauseUs);
  m_queue.then([this] { sendCurrent(true); });
}

// --- ending ---------------------------------------------------------------

void RemoteConnection::endConnection(RemoteOutcome outcome, qint64 pauseFirstUs) {
  // Queued work is dropped and the ticks stop before the hang-up. wasConnected becomes true once
  // Connected was reached, and pauseFirstUs delays the hang-up commands.
  m_queue.clear();
  outcome.wasConnected = outcome.wasConnected || m_state == State::Connected;
  m_connecting = m_remoteConnected = m_keepAliveWaiting = m_suspended = false;
  m_timer3 = false;
  // An ended connection keeps the LineBox unless a BeforeSelect cancel sets this flag during the
  // hang-up.
  m_releaseAfterHangUp = false;
  m_state = State::HangingUp;
  notify();
  if (pauseFirstUs > 0)
    m_queue.wait(pauseFirstUs);
  hangUp([this, outcome] {
    setIdleCommands();
    m_remoteMode = false;
    logEnded(QStringLiteral("disconnect Linebox: "));
    finish(outcome);
  });
}

void RemoteConnection::cancelAttempt(CancelKind kind, RemoteOutcome outcome) {
  m_queue.clear();
  m_commands.lineBoxMenu = false;
  m_commands.connectionMenu = false;
  m_connecting = m_remoteConnected = m_keepAliveWaiting = m_suspended = false;
  m_timer3 = false;
  m_state = State::HangingUp;
  // The LineBox is released after the hang-up when the cancel came before selection, or when
  // markOpen was never reached.
  m_releaseAfterHangUp = kind == CancelKind::BeforeSelect || !m_link.isOpen();
  notify();
  hangUp([this, kind, outcome] {
    setIdleCommands();
    m_remoteMode = false;
    logEnded(kind == CancelKind::BeforeSelect
                 ? QStringLiteral("close remote before connect communicator: ")
                 : QStringLiteral("disconnect Linebox before connect communicator: "));
    finish(outcome);
  });
}

void RemoteConnection::hangUp(std::function<void()> then) {
  m_afterHangUp = std::move(then);
  if (!m_link.isOpen()) { // only a LineBox that is open is hung up
    m_queue.then([this] { finishHangUp(); });
    return;
  }
  // Each of the four commands is followed by its pause, and a send is skipped if the LineBox
  // closed meanwhile. Any answers are discarded at the end.
  const qint64 pauses[] = {HangUpPauseUs, HangUpPauseUs, HangUpPauseUs, HangUpLastPauseUs};
  for (int i = 0; i < 4; ++i) {
    m_queue.then([this, i] {
      if (!m_link.isOpen())
        return;
      m_link.lastSendOk = m_link.sendText(HangUpCommands[i]);
      if (m_callbacks.commandSent)
        m_callbacks.commandSent(-1, HangUpCommands[i]);
    });
    m_queue.wait(pauses[i]);
  }
  m_queue.then([this] {
    m_link.receivePending();
    m_link.rxText.clear();
    finishHangUp();
  });
}

void RemoteConnection::finishHangUp() {
  if (m_releaseAfterHangUp) {
    m_releaseAfterHangUp = false;
    m_link.release();
  }
  // Taken out before it runs, so the continuation runs at most once even if finishHangUp is
  // reached again.
  std::function<void()> then = std::move(m_afterHangUp);
  m_afterHangUp = nullptr;
  if (then)
    then();
}

// Stops all work and releases the link, then reports by state. A hang-up just completes, an idle
// link loses its menu, an opening fails, and a connect or connection ends as LineBoxLost.
void RemoteConnection::lineBoxVanished() {
  // Read before release drops the port.
  const QString serial = m_link.serial();
  m_queue.clear();
  m_link.release();
  m_connecting = m_remoteConnected = m_keepAliveWaiting = m_suspended = false;
  m_timer3 = false;
  switch (m_state) {
  case State::HangingUp:
    finishHangUp(); // nothing more can be sent
    return;
  case State::Idle:
    m_commands.lineBoxMenu = false;
    notify();
    return;
  case State::OpeningLineBox:
    m_state = State::Idle;
    notify();
    post([this, serial] {
      if (m_callbacks.lineBoxOpened)
        m_callbacks.lineBoxOpened({RemoteMessage::Kind::OpenFailed, serial});
    });
    return;
  case State::Connecting:
  case State::Connected: {
    const bool wasConnected = m_state == State::Connected;
    setIdleCommands();
    m_remoteMode = false;
    logEnded(QStringLiteral("disconnect Linebox: "));
    finish({RemoteOutcome::Reason::LineBoxLost, {RemoteMessage::Kind::LineBoxLost, serial}, wasConnected});
    return;
  }
  }
}

// The state becomes Idle at once. The finished callback is only posted.
void RemoteConnection::finish(const RemoteOutcome &outcome) {
  m_state = State::Idle;
  m_timer3 = false;
  notify();
  post([this, outcome] {
    if (m_callbacks.finished)
      m_callbacks.finished(outcome);
  });
}

void RemoteConnection::setIdleCommands() {
  m_commands.compare = false;
  m_commands.connect = true;
  m_commands.readData = m_commands.writeData = m_commands.disconnect = false;
  m_commands.connectionMenu = false;
  m_commands.lineBoxMenu = false;
  // A failed attempt leaves Connect usable again.
  m_commands.dialogConnect = true;
}

// --- commands -------------------------------------------------------------

bool RemoteConnection::deferred(std::function<void()> command) {
  // When this is true, callers do nothing more because m_mail holds the command.
  return m_mail.defer(std::move(command));
}

void RemoteConnection::beginRemoteProgramming(const QString &serial) {
  log(QStringLiteral(">>> Remote programing <<<"));
  log(QStringLiteral("Linebox: ") + serial);
}

// Refused while busy or inside a step. A failed open releases the LineBox and delivers OpenFailed
// at once. A good open waits, runs the set-up, waits again, then marks the link open.
bool RemoteConnection::selectLineBox(std::unique_ptr<BytePort> port) {
  if (!port || m_state != State::Idle || m_mail.inStep())
    return false;
  m_link.setPort(std::move(port));
  m_serial = m_link.serial();
  // Data from the LineBox asks for a step.
  m_link.port()->setDataReadyHandler([this] { requestStep(); });
  m_progress = 1;
  m_commands.lineBoxMenu = false;
  bool opened = false;
  // open may throw or fail quietly, and both count as not opened.
  try {
    m_link.port()->open();
    opened = m_link.port()->isOpen();
  } catch (const std::exception &) {
    opened = false;
  }
  if (!opened) {
    m_link.release();
    notify();
    post([this] {
      if (m_callbacks.lineBoxOpened)
        m_callbacks.lineBoxOpened({RemoteMessage::Kind::OpenFailed, m_serial});
    });
    deliver();
    return true;
  }
  m_state = State::OpeningLineBox;
  m_queue.wait(OpenPauseUs);
  m_queue.then([this] { m_link.setUp(); });
  m_queue.wait(OpenPauseUs);
  m_queue.then([this] {
    m_link.markOpen();
    m_state = State::Idle;
    m_commands.lineBoxMenu = true;
    log(QStringLiteral("- connected LineBox -  > in time: ") + CommLog::timeStamp());
    notify();
    post([this] {
      if (m_callbacks.lineBoxOpened)
        m_callbacks.lineBoxOpened({});
    });
  });
  notify();
  requestStep();
  return true;
}

bool RemoteConnection::releaseLineBox() {
  if (m_state != State::Idle || m_mail.inStep())
    return false;
  m_link.release();
  m_commands.lineBoxMenu = false;
  notify();
  return true;
}

// Needs an idle, open LineBox and fields that connectEnabled accepts. The answer time-out only
// starts once the delayed first send sets m_connecting.
bool RemoteConnection::connect(const ConnectFields &fields) {
  if (m_mail.inStep() || m_state != State::Idle || !m_link.isOpen() ||
      !connectEnabled(fields.number, fields.password))
    return false;
  m_fields = fields;
  loadConnectScript(m_script, m_fields);
  m_repeat = m_err = m_mismatch = 0;
  m_repeatLimit = RemoteRepeatLimit;
  m_remoteConnected = false;
  m_length = ConnectScriptLength;
  setStep(0);
  m_timer3 = true;
  m_state = State::Connecting;
  m_commands.dialogConnect = false;
  setLamp(StatusLamp::Normal);
  m_lampText.clear();
  m_link.receiveText();
  m_queue.wait(ConnectPauseUs);
  m_queue.then([this] {
    sendCurrent(false);
    m_connecting = true;
    m_handlerEnds = true;
    log(QStringLiteral("dial: ") + m_fields.number);
  });
  notify();
  requestStep();
  return true;
}

void RemoteConnection::cancel(CancelKind kind) {
  if (deferred([this, kind] { cancel(kind); }))
    return;
  // A connection ends as Disconnected. Earlier states are cancelled, which also hangs up an open
  // LineBox.
  switch (m_state) {
  case State::Connected:
    endConnection({RemoteOutcome::Reason::Disconnected, {}, true});
    break;
  case State::HangingUp:
    // Already ending; the first Cancel still releases the LineBox.
    if (kind == CancelKind::BeforeSelect)
      m_releaseAfterHangUp = true;
    break;
  case State::Idle:
  case State::OpeningLineBox:
  case State::Connecting:
    cancelAttempt(kind, {RemoteOutcome::Reason::Cancelled, {}, false});
    break;
  }
  requestStep();
  deliver();
}

void RemoteConnection::disconnect() {
  if (deferred([this] { disconnect(); }))
    return;
  switch (m_state) {
  case State::Connecting:
  case State::Connected:
    endConnection({RemoteOutcome::Reason::Disconnected, {}, false});
    break;
  case State::OpeningLineBox:
    cancelAttempt(CancelKind::AfterSelect, {RemoteOutcome::Reason::Cancelled, {}, false});
    break;
  case State::Idle:
  case State::HangingUp:
    return;
  }
  requestStep();
}

// True when a connect or a connection is being ended or was handed to m_mail.
bool RemoteConnection::closeForExit() {
  if (m_state != State::Connected && m_state != State::Connecting)
    return false;
  if (deferred([this] { closeForExit(); }))
    return true;
  endConnection({RemoteOutcome::Reason::Disconnected, {}, false}, ExitPauseUs);
  requestStep();
  return true;
}

// Stops the keep-alive exchange while the state stays Connected.
void RemoteConnection::suspendKeepAlive() {
  if (m_state != State::Connected || m_suspended)
    return;
  if (deferred([this] { suspendKeepAlive(); }))
    return;
  m_queue.clear();
  m_remoteConnected = false;
  m_keepAliveWaiting = false;
  m_timer3 = false;
  m_suspended = true;
  notify();
}

void RemoteConnection::resumeKeepAlive() {
  if (m_state != State::Connected || !m_suspended)
    return;
  if (deferred([this] { resumeKeepAlive(); }))
    return;
  // Ticks and the first, unlogged command come only after ResumePauseUs.
  loadKeepAliveScript(m_script);
  m_suspended = false;
  m_remoteConnected = true;
  m_connecting = false;
  m_repeat = m_err = m_mismatch = 0;
  m_repeatLimit = RemoteRepeatLimit;
  m_step = 0;
  m_length = KeepAliveScriptLength;
  m_link.rxText.clear();
  m_queue.wait(ResumePauseUs);
  m_queue.then([this] {
    // An answer to what a cancelled read or write sent last may have come
    // in meanwhile; taken for the keep-alive's, it would put every later
    // answer one step behind.
    m_link.receivePending();
    m_link.rxText.clear();
    m_timer3 = true;
    sendCurrent(false);
  });
  notify();
  requestStep();
}

void RemoteConnection::enableCompare() {
  m_commands.compare = true;
  notify();
}

// --- state ----------------------------------------------------------------

qint64 RemoteConnection::connectedForUs() const {
  // Zero outside Connected or before the start time is set.
  return m_state == State::Connected && m_connectedAtUs >= 0 ? m_clock.nowUs() - m_connectedAtUs : 0;
}

QString RemoteConnection::connectionTimeText() const {
  // Example: 3725 s gives "01:02:05". Hours do not wrap at 24.
  const qint64 s = connectedForUs() / 1000000;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QLatin1Char('0'))
      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// --- helpers --------------------------------------------------------------

void RemoteConnection::setLamp(StatusLamp lamp) {
  m_lamp = lamp;
}

void RemoteConnection::setStep(int step) {
  m_step = step;
  // Progress runs two ahead of the step, so step 0 shows as 2.
  m_progress = step + 2;
  notify();
}

void RemoteConnection::notify() {
  if (m_callbacks.stateChanged)
    m_callbacks.stateChanged();
}

void RemoteConnection::post(std::function<void()> callback) {
  m_mail.post(std::move(callback));
}

// Outcomes reach the shells after the step that found them has returned.
void RemoteConnection::deliver() {
  m_mail.deliver();
}

void RemoteConnection::log(const QString &line) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

void RemoteConnection::logRaw(const QByteArray &line) {
  if (m_log && m_log->LoggingOn())
    m_log->AppendLogLine(line);
}

void RemoteConnection::logEnded(const QString &head) {
  log(head + CommLog::timeStamp());
  log(Ended);
}

} // namespace tolmaset
