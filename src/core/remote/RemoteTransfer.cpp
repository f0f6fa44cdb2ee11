/*
 * Implements what the transfers share: message texts from the "Remote" language section, the
 * report file, and the stepped engine. Each step runs the queue of pauses, actions and polls and,
 * once that has nothing waiting, Timer1's tick. A tick hands a complete CR LF line to onLine or an
 * expired wait to onTimeout, or it drops a partial line. end and close stop the queue and the
 * timer and post the finished callback through the mailbox.
 */
#include "remote/RemoteTransfer.h"

#include "app/CommLog.h"
#include "app/ProgramFolder.h"
#include "remote/RemoteConnection.h"
#include "texts/CodePage.h"
#include "texts/LanguageTable.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace tolmaset {

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");
// What a 1 ms or 2 ms pause between two looks at the LineBox lasts on the
// desktop the dialogs were made for.
constexpr qint64 PollTickUs = 16000;

} // namespace

// ---------------------------------------------------------------- messages

QString TransferMessage::text(const LanguageTable &t) const {
  // Each kind maps to a numbered text of the "Remote" section; several kinds share text 35 and
  // differ only in the fixed English suffix.
  const auto r = [&t](int key) { return t.text(QStringLiteral("Remote"), key); };
  const QString cannot = r(33);
  switch (kind) {
  case Kind::None:
    return {};
  case Kind::NotConnected:
    return cannot.trimmed();
  case Kind::NothingSelected:
    return r(45);
  case Kind::NoReportName:
    return r(47);
  case Kind::RecnNoAnswer:
    return r(35) + QStringLiteral(" - RECN  not receive OK");
  case Kind::ChecksumRecnNoAnswer:
    return r(35) + QStringLiteral(" - RECN    not receive OK");
  case Kind::ChecksumNoOk:
    return r(35) + QStringLiteral(" - 8**  not receive OK");
  case Kind::DataReceNoOk:
    return r(35) + QStringLiteral(" - RECE2   not receive OK");
  case Kind::ChecksumReceNoOk:
    return r(35) + QStringLiteral(" - RECE2  not receive OK");
  case Kind::Communication:
    return r(36) + QStringLiteral(" - 'RECE -> OK'");
  case Kind::BlockRefused:
    return blockErrorText(blockError, t);
  case Kind::TimeoutRepeat:
    return cannot + QStringLiteral(" '") + r(43) + u'\'';
  case Kind::TimeoutErr:
    return cannot + QStringLiteral(" '") + r(44) + u'\'';
  case Kind::NotReplay:
    return cannot + QStringLiteral(" '") + r(41) + u' ' + detail + u'\'';
  case Kind::WriteReceNoOk:
    return r(35) + QStringLiteral("TX - RECE   not receive OK");
  case Kind::WriteRecnNoOk:
    return r(35) + QStringLiteral("TX - RECN   not receive OK");
  case Kind::MaxRepeat:
    return r(35) + QStringLiteral("TX - max. repeat");
  case Kind::Refused:
    return detail;
  case Kind::LineBoxLost:
    return r(39) + u' ' + detail + u' ' + r(38);
  }
  return {};
}

// ---------------------------------------------------------------- report

RemoteReport::~RemoteReport() {
  if (m_file)
    m_file->close();
}

QString RemoteReport::dateText(const QDateTime &when) {
  return when.toString(QStringLiteral("yyyy_MM_dd"));
}

QString RemoteReport::timeText(const QDateTime &when) {
  return when.toString(QStringLiteral("hh_mm_ss"));
}

QString RemoteReport::defaultName(Kind kind, const QDateTime &when) {
  return (kind == Kind::Read ? QStringLiteral("LF-R-") : QStringLiteral("LF-W-")) + dateText(when) + u'-' +
         timeText(when);
}

QString RemoteReport::folder() {
  return programFolder() + QStringLiteral("reports/");
}

QString RemoteReport::pathFor(const QString &name) {
  const QString file = name + QStringLiteral(".TXT");
  // A name with a slash, or an absolute one, is used as given plus ".TXT"; a bare name "x" becomes
  // folder() + "x.TXT".
  if (QFileInfo(name).isAbsolute() || name.contains(u'/'))
    return file;
  return folder() + file;
}

bool RemoteReport::open(const QString &path, Kind kind, const ConnectFields &call, QString *error) {
  // Any earlier file is closed without its end line, and the path is recorded even when opening
  // fails, so path() names the file that could not be written.
  close();
  m_path = path;
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    if (error)
      *error = QStringLiteral("%1: %2").arg(path, file->errorString());
    return false;
  }
  m_file = std::move(file);
  write((kind == Kind::Read ? QStringLiteral("Read report ") : QStringLiteral("Write report ")) +
        CommLog::timeStamp());
  write(QStringLiteral("Communicator on telephone number :") + call.number + QStringLiteral("  - ") +
        QStringLiteral("number of communicator :") + call.parallel + QStringLiteral("  - ") +
        (call.gsm ? QStringLiteral("GSM connection") : QStringLiteral("normal connection")));
  return true;
}

void RemoteReport::write(const QByteArray &entry) {
  if (isOpen())
    m_file->write(entry + CrLf);
}

void RemoteReport::write(const QString &entry) {
  write(toLegacy(entry));
}

void RemoteReport::finish() {
  write(QStringLiteral("End of report ") + CommLog::timeStamp());
  close();
}

void RemoteReport::close() {
  if (!isOpen())
    return;
  m_file->close();
  m_file.reset();
}

// ---------------------------------------------------------------- engine

RemoteTransfer::RemoteTransfer(RemoteConnection &remote, const Clock &clock)
    : m_remote(remote), m_clock(clock), m_queue(clock) {}

RemoteTransfer::~RemoteTransfer() = default;

BytePort *RemoteTransfer::port() const {
  return m_remote.lineBox().port();
}

LineBoxLink &RemoteTransfer::link() const {
  return m_remote.lineBox();
}

const ConnectFields &RemoteTransfer::call() const {
  return m_remote.fields();
}

void RemoteTransfer::step() {
  if (m_mail.inStep())
    return;
  m_mail.beginStep();
  // The guard bounds one step to 256 rounds, so a chain of immediate actions cannot hold it; the
  // loop also stops once the state leaves Running, as after end().
  for (int guard = 0; guard < 256 && m_state == State::Running; ++guard) {
    // A vanished LineBox ends the transfer as Failed before anything queued runs.
    if (link().port() && link().lost()) {
      lineBoxLost();
      break;
    }
    if (!m_queue.run())
      break; // a pause or a poll is running
    if (!tick())
      break;
  }
  m_mail.endStep();
}

// The time the runner must step next: the queue's own deadline while it has work, else Timer1's
// time-out or, if earlier, the tick that drops a partial line; -1 when nothing is due.
qint64 RemoteTransfer::nextDeadlineUs() const {
  if (m_state != State::Running)
    return -1;
  if (!m_queue.idle())
    return m_queue.deadlineUs();
  if (!m_timer)
    return -1;
  // The time-out comes after more than timeoutTicks ticks: 30 ticks of 80000 us fall due 31 ×
  // 80000 = 2480000 us after the restart.
  qint64 due = m_tickZeroUs + (m_timeoutTicks + 1) * m_tickUs;
  const qint64 partial = partialDeadlineUs();
  if (partial >= 0 && partial < due)
    due = partial;
  return due;
}

// The first tick at or after the part of a line came in.
qint64 RemoteTransfer::partialDeadlineUs() const {
  if (!m_discardPartial || m_partialSinceUs < 0)
    return -1;
  // Rounds the arrival up to a whole tick after the restart, the first at least: a part seen 100
  // ms after the restart with 80 ms ticks is due at tick 2, 160 ms.
  const qint64 ticks = std::max<qint64>(1, (m_partialSinceUs - m_tickZeroUs + m_tickUs - 1) / m_tickUs);
  return m_tickZeroUs + ticks * m_tickUs;
}

// Timer1's work that is due now. True when it acted.
bool RemoteTransfer::tick() {
  if (!m_timer)
    return false;
  const qint64 now = m_clock.nowUs();
  receive();
  // A line is taken before the time-out is checked, so one that arrived by the deadline is not
  // timed out; the timer is stopped first so the handler can restart it.
  if (link().rxText.endsWith(CrLf)) {
    m_timer = false;
    m_partialSinceUs = -1;
    onLine();
    return true;
  }
  if (now >= m_tickZeroUs + (m_timeoutTicks + 1) * m_tickUs) {
    m_timer = false;
    m_partialSinceUs = -1;
    onTimeout();
    return true;
  }
  if (m_discardPartial && !link().rxText.isEmpty()) {
    // An answer must arrive whole between two ticks; a tick drops a part.
    if (m_partialSinceUs < 0)
      m_partialSinceUs = now;
    // Dropping the part counts as acting, so step loops again.
    if (now >= partialDeadlineUs()) {
      link().rxText.clear();
      m_partialSinceUs = -1;
      return true;
    }
  }
  return false;
}

bool RemoteTransfer::begin(TransferMessage *refusal) {
  // A transfer runs at most once: nothing here returns the state to Idle after Stopped or Closed.
  // begin is also refused inside a step.
  if (m_state != State::Idle || m_mail.inStep())
    return false;
  if (m_remote.state() != RemoteConnection::State::Connected || !link().isOpen()) {
    if (refusal)
      *refusal = {TransferMessage::Kind::NotConnected, {}, {}};
    return false;
  }
  // Once suspended, the keep-alive resumes only through close(), whichever way the transfer ends.
  m_remote.suspendKeepAlive();
  m_state = State::Running;
  return true;
}

void RemoteTransfer::end(TransferOutcome outcome) {
  if (m_state != State::Running)
    return;
  m_queue.clear();
  m_timer = false;
  fillOutcome(outcome);
  m_state = State::Stopped;
  notify();
  post([this, outcome] {
    if (m_callbacks.finished)
      m_callbacks.finished(outcome);
  });
  // With closed false the state stays Stopped and the keep-alive stays suspended until the dialog
  // calls close().
  if (outcome.closed)
    close(); // inside a step it runs when the step is over, before the outcome is delivered
  deliver();
}

void RemoteTransfer::close() {
  if (deferred([this] { close(); }))
    return;
  if (m_state == State::Closed)
    return;
  // began is read before the state becomes Closed; a transfer closed while Idle sent nothing, so
  // its port input is left alone.
  const bool began = m_state != State::Idle;
  if (m_state == State::Running) {
    // Cancel: whatever runs ends here, and is reported as cancelled.
    TransferOutcome o;
    o.result = TransferOutcome::Result::Cancelled;
    fillOutcome(o);
    post([this, o] {
      if (m_callbacks.finished)
        m_callbacks.finished(o);
    });
  }
  m_queue.clear();
  m_timer = false;
  m_state = State::Closed;
  // The report gets its end line on every close that gets this far: cancelled, completed or
  // stopped.
  if (m_report)
    m_report->finish();
  if (began && link().port() && !link().lost())
    discardPending();
  link().rxText.clear();
  m_remote.resumeKeepAlive();
  notify();
  deliver();
}

void RemoteTransfer::lineBoxLost() {
  TransferOutcome o;
  o.result = TransferOutcome::Result::Failed;
  o.message = {TransferMessage::Kind::LineBoxLost, link().serial(), {}};
  end(o);
}

void RemoteTransfer::setTimer1(qint64 tickUs, int timeoutTicks, bool discardPartial) {
  m_tickUs = tickUs;
  m_timeoutTicks = timeoutTicks;
  m_discardPartial = discardPartial;
}

void RemoteTransfer::restartTimer1() {
  // Queued, so tick zero is the moment the preceding pauses and sends are done, not the moment of
  // this call.
  m_queue.then([this] {
    m_timer = true;
    m_tickZeroUs = m_clock.nowUs();
    m_partialSinceUs = -1;
  });
}

void RemoteTransfer::pause(qint64 us) {
  // The pause is added to the total when it begins; then the queue waits its length.
  m_queue.then([this, us] { m_pausedUs += us; });
  m_queue.wait(us);
}

void RemoteTransfer::then(std::function<void()> action) {
  m_queue.then(std::move(action));
}

void RemoteTransfer::pollFor(const QByteArray &ending, int maxPolls, std::function<void(bool)> done) {
  m_queue.then([this, ending, maxPolls, done] {
    const qint64 start = m_clock.nowUs();
    // The limit counts 16 ms desktop ticks, so 100 polls allow 1.6 s and 1000 allow 16 s.
    const qint64 limit = start + maxPolls * PollTickUs;
    m_mismatch = 0;
    m_queue.waitFor(
        [this, ending, limit] {
          receive();
          return link().rxText.contains(ending) || m_clock.nowUs() >= limit;
        },
        PollTickUs);
    m_queue.then([this, ending, start, maxPolls, done] {
      // What came after the awaited answer (the next line, when the answers
      // were read late and together) stays for the next step.
      QByteArray &rx = link().rxText;
      const qsizetype at = rx.indexOf(ending);
      const bool found = at >= 0;
      QByteArray after;
      if (found) {
        after = rx.mid(at + ending.size());
        // Example: with rxText "OK\r\nFULL" and ending "OK\r\n", done sees "OK\r\n", and "FULL" is
        // put back after it.
        rx.truncate(at + ending.size());
      }
      const qint64 polls = (m_clock.nowUs() - start + PollTickUs - 1) / PollTickUs;
      // Polls used, at least 1 and at most maxPolls: found after 40 ms gives 3; not found gives
      // maxPolls.
      m_mismatch = found ? int(std::clamp<qint64>(polls, 1, maxPolls)) : maxPolls;
      done(found);
      link().rxText += after;
    });
  });
}

void RemoteTransfer::send(const QByteArray &command) {
  // The send result is kept on the link for the handlers; commandSent is called in either case,
  // also when sending failed.
  link().lastSendOk = link().sendText(command);
  if (m_callbacks.commandSent)
    m_callbacks.commandSent(command);
}

void RemoteTransfer::receive() {
  link().receiveText();
}

void RemoteTransfer::discardPending() {
  link().receivePending();
}

void RemoteTransfer::report(const QByteArray &entry) {
  if (m_report)
    m_report->write(entry);
}

void RemoteTransfer::report(const QString &entry) {
  if (m_report)
    m_report->write(entry);
}

void RemoteTransfer::resetCounters() {
  m_repeat = m_err = m_mismatch = 0;
}

void RemoteTransfer::setProgress(int value) {
  m_progress = value;
  notify();
}

void RemoteTransfer::setProgressRange(int minimum, int maximum) {
  m_progressMin = minimum;
  m_progressMax = maximum;
  notify();
}

void RemoteTransfer::notify() {
  if (m_callbacks.stateChanged)
    m_callbacks.stateChanged();
}

// True when the mailbox took the command to run after the current step; the caller then returns
// without acting.
bool RemoteTransfer::deferred(std::function<void()> command) {
  return m_mail.defer(std::move(command));
}

void RemoteTransfer::post(std::function<void()> callback) {
  m_mail.post(std::move(callback));
}

// Outcomes reach the shells after the step that found them has returned.
void RemoteTransfer::deliver() {
  m_mail.deliver();
}

} // namespace tolmaset
