/*
 * Runs the remote write as a chain of steps, each queued with pause() and then(). start() checks
 * every chosen group's values, then nextGroup() loads each chosen group's script in turn, and its
 * commands go out one by one. onLine() waits for the LineBox's "OK" to each command.
 * confirmRound() then polls with the RECE and RECN commands until a reply ends in the
 * confirmation, leading to confirmed(), or until the round limit passes, leading to
 * notConfirmed(). Counters cap time-outs, "ERR" answers, other answers, rounds and resends, and
 * any cap passed ends the write through fail().
 */
#include "remote/RemoteWrite.h"

#include "app/Backups.h"
#include "remote/RemoteConnection.h"

namespace tolmaset {

namespace {

// A RECN reply ending in this text confirms the current command; the check uses endsWith on the
// whole received text.
const QByteArray Confirmation = QByteArrayLiteral("BOK\r\n");

} // namespace

RemoteWrite::RemoteWrite(RemoteConnection &remote, const ParameterSet &params, const Clock &clock)
    : RemoteTransfer(remote, clock), m_params(params) {}

// Checks every chosen group before anything is sent, so a bad value in group 5 refuses the write
// before group 1 goes out. The refusal reads "key: reason".
bool RemoteWrite::start(const std::array<bool, WriteGroupCount> &groups, TransferMessage *refusal) {
  if (state() != State::Idle)
    return false;
  for (int g = 1; g <= WriteGroupCount; ++g) {
    if (!groups[size_t(g - 1)])
      continue;
    const QString why = writeScriptRefusal(g, m_params);
    if (!why.isEmpty()) {
      if (refusal)
        *refusal = {TransferMessage::Kind::Refused, why, {}};
      return false;
    }
  }
  if (!begin(refusal))
    return false;
  m_chosen = groups;
  setProgress(1);
  resetCounters();
  m_rounds = m_resends = 0;
  discardPending();
  pause(WriteStartPauseUs);
  // With m_group at 0, nextGroup() searches from group 1.
  then([this] {
    m_group = 0;
    report(QByteArrayLiteral("START sequence\r\n"));
    nextGroup();
  });
  requestStep();
  return true;
}

// Scans upward from the group after m_group. With groups 2 and 5 chosen: after group 2 it scans
// 3..7 and finds 5; after group 5 it finds none and ends Completed.
void RemoteWrite::nextGroup() {
  int next = 0;
  for (int g = m_group + 1; g <= WriteGroupCount && next == 0; ++g)
    if (m_chosen[size_t(g - 1)])
      next = g;
  if (next == 0) {
    end({TransferOutcome::Result::Completed, {}, true, {}, {}, {}});
    return;
  }
  m_group = next;
  const WriteGroup &g = writeGroup(m_group);
  // Slots 0..m_length-1 hold the commands and slot m_length holds ScriptEnd.
  m_length = loadWriteScript(m_script, m_group, m_params);
  // Uses the group's own tick: 600 ms for group 1, 120 ms for the others.
  setTimer1(g.tickUs, m_remote.answerTimeoutTicks(), true);
  setProgressRange(0, m_length);
  setProgress(1);
  pause(call().gsm ? GroupStartPauseGsmUs : GroupStartPauseUs);
  then([this] {
    m_step = 0;
    notify();
    sendCurrent();
    restartTimer1();
  });
}

void RemoteWrite::sendCurrent() {
  const QByteArray command = currentCommand();
  report("> " + command);
  send(command);
}

// The command goes out again before the count is checked, so the 11th time-out sends it and then
// fails.
void RemoteWrite::onTimeout() {
  m_lamp = Lamp::Green;
  sendCurrent();
  if (++m_repeat > WriteRepeatLimit) {
    fail(TransferMessage::Kind::TimeoutRepeat);
    return;
  }
  discardPending();
  restartTimer1();
}

void RemoteWrite::onLine() {
  QByteArray &rx = link().rxText;
  setProgress(m_step + 2);
  report("< " + rx);
  m_repeat = 0;
  // chopped(2) drops the CR LF.
  const QByteArray line = rx.chopped(2);
  rx.clear();
  // "ERR": the same command is sent again after a pause. More than 10 "ERR" answers in a row fail
  // the write.
  if (line == "ERR") {
    m_lamp = Lamp::Red;
    notify();
    pause(ErrPauseUs);
    then([this] {
      sendCurrent();
      if (++m_err > WriteRepeatLimit) {
        fail(TransferMessage::Kind::TimeoutErr);
        return;
      }
      restartTimer1();
    });
    return;
  }
  m_err = 0;
  // Any answer other than "OK" or "ERR" is only counted; the command is not resent, and the timer
  // waits again.
  if (line != "OK") {
    if (++m_mismatch > WriteRepeatLimit) {
      fail(TransferMessage::Kind::NotReplay, QString::fromLatin1(currentCommand()));
      return;
    }
    discardPending();
    restartTimer1();
    return;
  }
  // The LineBox has sent the command: wait for the communicator's confirmation.
  m_rounds = 0;
  m_lamp = Lamp::Normal;
  notify();
  confirmRound();
}

// One round is RECE, then an "OK", a gap, RECN, then another "OK". A missing "OK" fails the write
// at once.
void RemoteWrite::confirmRound() {
  send(ReceCommand);
  report("> " + ReceCommand);
  link().rxText.clear();
  pollFor(OkLine, 100, [this](bool found) {
    if (!found) {
      report(QByteArrayLiteral("TX - RECE   not receive OK"));
      fail(TransferMessage::Kind::WriteReceNoOk);
      return;
    }
    report("< " + link().rxText);
    pause(ConfirmGapUs);
    then([this] {
      send(RecnCommand);
      report("> " + RecnCommand);
      link().rxText.clear();
    });
    pollFor(OkLine, 100, [this](bool found) {
      if (!found) {
        report(QByteArrayLiteral("TX - RECN   not receive OK"));
        fail(TransferMessage::Kind::WriteRecnNoOk);
        return;
      }
      report("< " + link().rxText);
      ++m_rounds;
      notify();
      // The limit is tested before the reply, so round 81 (201 through GSM) goes to notConfirmed
      // whatever the reply holds.
      if (m_rounds > (call().gsm ? ConfirmRoundsGsm : ConfirmRounds))
        notConfirmed();
      else if (link().rxText.endsWith(Confirmation))
        confirmed();
      else
        confirmRound();
    });
  });
}

// Resends the current command. The third unconfirmed command fails the write, and that command is
// still sent first.
void RemoteWrite::notConfirmed() {
  report(QByteArrayLiteral("TX - RECN dtmf   not receive DTMF -  R E P E A T"));
  pause(call().gsm ? ResendPauseGsmUs : ResendPauseUs);
  then([this] {
    sendCurrent();
    discardPending();
    if (++m_resends > ConfirmResends) {
      report(QByteArrayLiteral("TX - max. repeat"));
      fail(TransferMessage::Kind::MaxRepeat);
      return;
    }
    link().rxText.clear();
    notify();
    restartTimer1(); // waits for the LineBox's "OK" to the command sent again
  });
}

// A group ends when m_step reaches m_length or when the next slot holds ScriptEnd.
void RemoteWrite::confirmed() {
  m_resends = 0;
  report("< " + link().rxText); // the confirming answer goes to the report twice
  discardPending();
  pause(call().gsm ? ConfirmedPauseGsmUs : ConfirmedPauseUs);
  then([this] {
    ++m_step;
    notify();
    if (m_step >= m_length) {
      m_groupsDone.append(m_group);
      nextGroup();
      return;
    }
    pause(NextCommandPauseUs);
    then([this] {
      if (currentCommand() == ScriptEnd) {
        m_groupsDone.append(m_group);
        nextGroup();
        return;
      }
      sendCurrent();
      link().rxText.clear();
      restartTimer1();
    });
  });
}

void RemoteWrite::fail(TransferMessage::Kind kind, const QString &detail) {
  end({TransferOutcome::Result::Failed, {kind, detail, {}}, true, {}, {}, {}});
}

// A backup is saved only after a Completed write with at least one group done, so a write with
// nothing chosen saves none.
void RemoteWrite::fillOutcome(TransferOutcome &o) {
  o.groupsDone = m_groupsDone;
  if (m_backups && o.result == TransferOutcome::Result::Completed && !m_groupsDone.isEmpty())
    o.backupPath = saveBackup(m_params, m_params.held().serial, moduleName(Module::Alarm), BackupKind::Write,
                              &o.backupError);
}

} // namespace tolmaset
