#pragma once
// A LineBox whose answers are given instead of simulated: chunks of bytes
// that arrive in virtual time, each timed from the chunk before it or from
// the next command the program sends. LineBoxSession puts the remote
// engines through one session against it — connecting, keep-alive, a read
// or a write, the ending — stepping them directly with a bounded number of
// steps, and collects every rule the engines broke on the way.
//
// Header only: the fuzz build has the core and nothing of the test support.

#include "compare/Comparison.h"
#include "link/Clock.h"
#include "params/ParameterSet.h"
#include "remote/RemoteConnection.h"
#include "remote/RemoteRead.h"
#include "remote/RemoteWrite.h"

#include <QByteArray>
#include <QStringList>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tolmaset::test {

struct AnswerChunk {
  QByteArray bytes;
  qint64 gapUs = 0;
  bool afterCommand = false; // the gap counts from the next command sent, else from the chunk before
};

class AnswerPort final : public BytePort {
public:
  explicit AnswerPort(const VirtualClock &clock) : m_clock(clock) {}

  void queue(AnswerChunk chunk) { m_chunks.push_back(std::move(chunk)); }
  bool exhausted() const { return m_chunks.empty() && m_canned.empty(); }
  // Times the next chunk from now; it waits for a command that may never come.
  void restartTiming() {
    m_lastUs = m_clock.nowUs();
    m_commandUs = -1;
  }
  // The next chunk waits for a command while the program waits for bytes:
  // it comes after its gap anyway.
  bool releaseWaiting() {
    if (m_chunks.empty() || !m_chunks.front().afterCommand || m_commandUs >= 0)
      return false;
    m_commandUs = m_clock.nowUs();
    return true;
  }
  // Answers each command line at once (20 ms later) with what it returns.
  std::function<QByteArray(const QByteArray &command)> responder;

  qsizetype delivered() const { return m_delivered; }
  int commandCount() const { return m_commandCount; }

  // BytePort
  void open() override { m_open = true; }
  void close() override { m_open = false; }
  bool isOpen() const override { return m_open; }
  bool ReadByte(quint8 &out) override {
    if (m_head >= m_rx.size())
      return false;
    out = quint8(m_rx[m_head++]);
    if (m_head == m_rx.size()) {
      m_rx.clear();
      m_head = 0;
    }
    return true;
  }
  bool WriteByte(quint8 b) override {
    if (b != '\n') {
      if (m_line.size() < 4096)
        m_line.append(char(b));
      return true;
    }
    ++m_commandCount;
    if (m_commandUs < 0)
      m_commandUs = m_clock.nowUs();
    if (responder)
      m_canned.emplace_back(m_clock.nowUs() + 20000, responder(m_line + '\n'));
    m_line.clear();
    return true;
  }
  int RxCount() override { return int(m_rx.size() - m_head); }
  int Dtr(bool) override { return 0; }
  int Rts(bool) override { return 0; }
  bool SetBitModeReset(quint8, quint8) override { return true; }
  int SetBaud(int) override { return 0; }
  QString serial() const override { return QStringLiteral("VORgiven"); }
  QString uri() const override { return QStringLiteral("given:"); }

  qint64 nextEventUs() const override {
    qint64 next = m_canned.empty() ? -1 : m_canned.front().first;
    const qint64 chunk = nextChunkUs();
    if (chunk >= 0 && (next < 0 || chunk < next))
      next = chunk;
    return next;
  }
  void poll() override {
    const qint64 now = m_clock.nowUs();
    while (!m_canned.empty() && m_canned.front().first <= now) {
      take(m_canned.front().second);
      m_canned.pop_front();
    }
    for (qint64 due = nextChunkUs(); due >= 0 && due <= now; due = nextChunkUs()) {
      take(m_chunks.front().bytes);
      m_chunks.pop_front();
      m_lastUs = due;
      m_commandUs = -1;
    }
  }

private:
  qint64 nextChunkUs() const {
    if (m_chunks.empty())
      return -1;
    const AnswerChunk &c = m_chunks.front();
    if (!c.afterCommand)
      return m_lastUs + c.gapUs;
    return m_commandUs < 0 ? -1 : m_commandUs + c.gapUs;
  }
  void take(const QByteArray &bytes) {
    if (m_head > 0) {
      m_rx.remove(0, m_head);
      m_head = 0;
    }
    m_rx += bytes;
    m_delivered += bytes.size();
  }

  const VirtualClock &m_clock;
  bool m_open = false;
  QByteArray m_rx;
  qsizetype m_head = 0;
  QByteArray m_line;
  std::deque<AnswerChunk> m_chunks;
  std::deque<std::pair<qint64, QByteArray>> m_canned;
  qint64 m_lastUs = 0;
  qint64 m_commandUs = -1; // the first command since the last chunk
  qsizetype m_delivered = 0;
  int m_commandCount = 0;
};

class LineBoxSession {
public:
  // Where the given answers start: at Connect, on an established
  // connection's keep-alive, or with a read or a write on it.
  enum class Phase { Connect, KeepAlive, Read, Write };
  // How the user ends it.
  enum class Ending { Disconnect, Cancel, CancelBeforeSelect, CloseForExit };

  struct Plan {
    Phase phase = Phase::Connect;
    Ending ending = Ending::Disconnect;
    bool gsm = false;
    bool addHash = false;
    unsigned groups = 1; // bit g-1 for group g of the read or write
    std::deque<AnswerChunk> chunks;
  };

  static constexpr qint64 Second = 1000000;
  static constexpr int MaxSteps = 100000;        // in one stretch of driving
  static constexpr qint64 TailUs = 180 * Second; // after the last chunk
  static constexpr int StillStepsLimit = 64;     // steps in a row with no time passing and nothing new

  explicit LineBoxSession(Plan plan)
      : m_plan(std::move(plan)), m_read(m_remote, m_params, m_images, m_clock),
        m_write(m_remote, m_params, m_clock) {
    m_read.setBackups(false);
    m_write.setBackups(false);
  }

  // Runs the whole session; problems() says which rules the engines broke.
  void run() {
    if (!open())
      return;
    if (m_plan.phase == Phase::Connect) {
      m_port->restartTiming();
      feed();
      if (!check(m_remote.connect(fields()), "connect refused"))
        return;
      driveAnswers(m_remote);
    } else {
      if (!connectCanned())
        return;
      feed();
      m_port->restartTiming();
      if (m_plan.phase == Phase::KeepAlive) {
        driveAnswers(m_remote);
      } else {
        runTransfer(m_plan.phase == Phase::Read ? static_cast<RemoteTransfer &>(m_read) : m_write);
        // The rest of the answers go to the keep-alive that resumes.
        driveAnswers(m_remote);
      }
    }
    end();
  }

  const QStringList &problems() const { return m_problems; }
  qsizetype maxRxText() const { return m_maxRx; }
  int steps() const { return m_steps; }
  qint64 nowUs() const { return m_clock.nowUs(); }
  const RemoteConnection &remote() const { return m_remote; }
  const QList<TransferOutcome> &transferOutcomes() const { return m_transferOutcomes; }
  const QList<RemoteOutcome> &outcomes() const { return m_outcomes; }
  int commandCount() const { return m_port ? m_port->commandCount() : 0; }
  const ParameterSet &params() const { return m_params; }

private:
  ConnectFields fields() const {
    ConnectFields f;
    f.number = QStringLiteral("0612345");
    f.password = QStringLiteral("5738");
    f.gsm = m_plan.gsm;
    f.addHash = m_plan.addHash;
    return f;
  }

  bool check(bool ok, const char *what) {
    if (!ok && m_problems.size() < 20)
      m_problems << QString::fromLatin1(what);
    return ok;
  }

  bool open() {
    auto port = std::make_unique<AnswerPort>(m_clock);
    m_port = port.get();
    RemoteConnection::Callbacks calls;
    calls.lineBoxOpened = [this](const RemoteMessage &m) { m_opened = !m.isValid(); };
    calls.finished = [this](const RemoteOutcome &o) { m_outcomes.append(o); };
    m_remote.setCallbacks(std::move(calls));
    if (!check(m_remote.selectLineBox(std::move(port)), "LineBox not selected"))
      return false;
    drive(
        m_remote, [this] { return m_opened; }, Second);
    return check(m_opened && m_remote.lineBoxOpen(), "LineBox not opened");
  }

  // The LineBox answers what the script expects until the first keep-alive cycle is through.
  bool connectCanned() {
    m_port->responder = [this](const QByteArray &) {
      return m_remote.script().answers[m_remote.scriptStep()] + "\r\n";
    };
    const bool ok = m_remote.connect(fields()) &&
                    drive(
                        m_remote, [this] { return m_remote.keepAlivePausing(); }, 600 * Second);
    m_port->responder = nullptr;
    return check(ok && m_port->exhausted(), "canned connection failed");
  }

  void feed() {
    for (AnswerChunk &c : m_plan.chunks)
      m_port->queue(std::move(c));
    m_plan.chunks.clear();
  }

  // Steps the engine until every chunk is delivered and a while after.
  void driveAnswers(
      Engine &e, const std::function<bool()> &stop = [] { return false; }) {
    drive(
        e, [this, &stop] { return stop() || m_port->exhausted(); }, 1 << 30);
    drive(e, stop, TailUs);
  }

  void runTransfer(RemoteTransfer &t) {
    t.setCallbacks({.finished = [this](const TransferOutcome &o) { m_transferOutcomes.append(o); }});
    TransferMessage refusal;
    bool started = false;
    if (m_plan.phase == Phase::Read) {
      std::array<bool, ReadGroupCount> groups{};
      const unsigned chosen = m_plan.groups & 7u ? m_plan.groups : 1u; // a read needs a group
      for (int g = 0; g < ReadGroupCount; ++g)
        groups[size_t(g)] = chosen & (1u << g);
      started = m_read.start(groups, &refusal);
    } else {
      std::array<bool, WriteGroupCount> groups{};
      for (int g = 0; g < WriteGroupCount; ++g)
        groups[size_t(g)] = (m_plan.groups & (1u << g)) && writeScriptRefusal(g + 1, m_params).isEmpty();
      started = m_write.start(groups, &refusal);
    }
    if (!check(started, "transfer refused"))
      return;
    const auto ended = [&t] { return t.state() != RemoteTransfer::State::Running; };
    driveAnswers(t, ended);
    t.close();
    check(t.state() == RemoteTransfer::State::Closed, "transfer not closed");
    check(m_transferOutcomes.size() == 1, "not one transfer outcome");
    if (!m_transferOutcomes.isEmpty() &&
        m_transferOutcomes.first().result == TransferOutcome::Result::Completed &&
        m_plan.phase == Phase::Read)
      check(!alarmImage(m_params).isEmpty(), "a completed read left parameters that cannot be imaged");
    check(m_remote.keepAliveSuspended() == false, "keep-alive not resumed");
  }

  void end() {
    // An attempt that ended on its own has reported once; one still going has not.
    const bool idle = m_remote.state() == RemoteConnection::State::Idle;
    const qsizetype before = m_outcomes.size();
    const bool connected = m_remote.state() == RemoteConnection::State::Connected;
    check(before == (idle ? 1 : 0), "an ended attempt did not report once");
    switch (m_plan.ending) {
    case Ending::Disconnect:
      m_remote.disconnect();
      break;
    case Ending::Cancel:
      m_remote.cancel(RemoteConnection::CancelKind::AfterSelect);
      break;
    case Ending::CancelBeforeSelect:
      m_remote.cancel(RemoteConnection::CancelKind::BeforeSelect);
      break;
    case Ending::CloseForExit:
      m_remote.closeForExit();
      break;
    }
    drive(
        m_remote, [this] { return m_remote.state() == RemoteConnection::State::Idle; }, 60 * Second);
    check(m_remote.state() == RemoteConnection::State::Idle, "connection not idle after its end");
    check(m_remote.lineBox().rxText.isEmpty(), "received text left after the end");
    // The first Cancel (unless it ends a connection like Disconnect), and
    // a communicator that never confirms its selection, release the
    // LineBox; everything else keeps it open.
    bool released = m_plan.ending == Ending::CancelBeforeSelect && !connected;
    for (const RemoteOutcome &o : m_outcomes)
      released = released || o.message.kind == RemoteMessage::Kind::SelectNotConfirmed;
    check(m_remote.lineBoxOpen() != released, "LineBox open or released wrongly");
    // Cancel hangs up and reports also when nothing runs.
    const bool cancel = m_plan.ending == Ending::Cancel || m_plan.ending == Ending::CancelBeforeSelect;
    check(m_outcomes.size() - before == (!idle || cancel ? 1 : 0), "the end not reported once");
  }

  // Steps e until done() holds, nothing more can happen, or the virtual time
  // passes limitUs from now. Returns done().
  bool drive(Engine &e, const std::function<bool()> &done, qint64 limitUs) {
    const qint64 endUs = m_clock.nowUs() + limitUs;
    stepOnce(e);
    int still = 0;
    for (int steps = 0; !done() && steps < MaxSteps; ++steps) {
      qint64 next = e.nextDeadlineUs();
      const qint64 rx = m_port->nextEventUs();
      if (rx >= 0 && (next < 0 || rx < next))
        next = rx;
      if (next < 0) {
        if (m_port->releaseWaiting())
          continue;
        break;
      }
      if (next > endUs)
        break;
      const qint64 before = m_clock.nowUs();
      const qsizetype delivered = m_port->delivered();
      m_clock.advanceToUs(next);
      m_port->poll();
      stepOnce(e);
      still = m_clock.nowUs() == before && m_port->delivered() == delivered ? still + 1 : 0;
      if (!check(still < StillStepsLimit, "the engine asks to be stepped again and again at one moment"))
        break;
    }
    return done();
  }

  void stepOnce(Engine &e) {
    e.step();
    ++m_steps;
    const qsizetype rx = m_remote.lineBox().rxText.size();
    m_maxRx = std::max(m_maxRx, rx);
    check(rx <= LineBoxLink::RxTextLimit, "received text beyond its limit");
    const RemoteConnection::Counters c = m_remote.counters();
    check(c.repeat <= RemoteRepeatLimit + 1 && c.err <= RemoteRepeatLimit + 1 &&
              c.mismatch <= ConnectedMismatchLimit + 1 && c.parallelRetries <= ParallelSelectLimit + 1,
          "a connection counter beyond its limit");
    check(m_remote.scriptStep() >= 0 && m_remote.scriptStep() <= std::max(m_remote.scriptLength(), 12),
          "connect script step out of range");
    check(m_read.reply().size() == 0 || m_read.reply().size() == 256, "read image not 256 bytes");
    check(m_write.scriptStep() <= m_write.scriptLength(), "write step beyond its script");
  }

  Plan m_plan;
  VirtualClock m_clock;
  RemoteConnection m_remote{m_clock};
  AnswerPort *m_port = nullptr;
  ParameterSet m_params;
  ReadingImages m_images = ReadingImages::of(m_params);
  RemoteRead m_read;
  RemoteWrite m_write;
  QList<RemoteOutcome> m_outcomes;
  QList<TransferOutcome> m_transferOutcomes;
  QStringList m_problems;
  bool m_opened = false;
  qsizetype m_maxRx = 0;
  int m_steps = 0;
};

} // namespace tolmaset::test
