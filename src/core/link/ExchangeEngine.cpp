// The poll loop and reply dispatcher of the local link. An exchange ends
// by the exact number of bytes waiting (a block, an identity reply, one
// acknowledgement), by "E" or "Z" during a write, or by a time-out; a
// dropped link ends it like a time-out instead of leaving it busy.

#include "link/ExchangeEngine.h"

#include "link/LocalLink.h"
#include "texts/LanguageTable.h"

#include <utility>

namespace tolmaset {

QString LinkMessage::text(const LanguageTable &texts) const {
  switch (kind) {
  case Kind::NotConnected:
    return texts.message(9);
  case Kind::ErrorAck:
    return texts.message(53) + QStringLiteral("  ...E");
  case Kind::Incomplete:
    return texts.message(53) + QStringLiteral("  ...Z");
  case Kind::Block:
    return blockErrorText(block, texts);
  case Kind::Refused:
    return detail;
  case Kind::None:
    break;
  }
  return QString();
}

bool *LocalLink::sendRequest(Module m) {
  // The send request of each module's frame.
  static constexpr std::pair<Module, bool ExchangeState::*> requests[] = {
      {Module::Alarm, &ExchangeState::SendAlarmFrame},
      {Module::Option, &ExchangeState::SendOptionFrame},
      {Module::Switch, &ExchangeState::SendSwitchFrame},
  };
  for (const auto &[module, request] : requests)
    if (module == m)
      return &(m_x.*request);
  return nullptr;
}

bool LocalLink::pollTick() {
  BytePort &port = m_link.port();
  const bool exchangeRunning = m_busy && m_x.ExchangeActive;
  if (!m_link.LinkPort() || port.linkLost() || !m_link.LinkConnected()) {
    if (exchangeRunning) {
      abortExchange(ExchangeOutcome::Result::LinkLost);
      return true;
    }
    // Idle (identity query): release quietly; the next information tick
    // opens the link again or finds it gone.
    m_link.releasePort();
    m_pollRunning = false;
    return true;
  }

  const int n = port.RxCount();
  if (n > 0)
    dispatch(n);
  if (!m_pollRunning || !m_x.ExchangeActive || !m_queue.idle())
    return true;

  if (m_clock.nowUs() - m_x.timeoutStartUs >= ExchangeTimeoutUs) {
    abortExchange(ExchangeOutcome::Result::TimedOut);
    return true;
  }
  for (const ModuleInfo &info : modules()) {
    if (const bool *request = sendRequest(info.module); request && *request) {
      sendNextFrameElement(info.module);
      break; // the element's 2 ms pause comes first
    }
  }
  return true;
}

void LocalLink::dispatch(int n) {
  const QString &c = m_x.Command;
  if (c == QLatin1String("VER")) {
    if (n != m_x.ExpectedLength)
      return;
    m_x.Reply = m_link.ReadPending();
    m_x.ExchangeActive = false;
    const Module changed = ParseIdentity(m_x.Reply, m_id);
    m_identityMissed = false;
    if (changed != Module::None) {
      log(moduleConnectLine(changed));
      log(QString());
      m_menuKey = communicatorMenuKey(changed);
    }
    if (m_id.ModuleType == Module::Alarm)
      noteReported(m_id.ResetsText, m_id.ServiceIntervalText);
    m_link.releasePort();
    m_link.setIdentityPollArmed(true);
    m_pollRunning = false;
    m_kind = ExchangeKind::None;
    if (m_callbacks.identityReceived)
      m_callbacks.identityReceived();
    notifyStatus();
    return;
  }
  if (c == QLatin1String("PC")) {
    if (n == m_x.ExpectedLength) {
      finishRead();
      return;
    }
    // A block still arriving: one progress step per 16 ms tick with bytes waiting.
    const qint64 now = m_clock.nowUs();
    if (m_lastPartialUs < 0 || now - m_lastPartialUs >= PollTickUs) {
      m_lastPartialUs = now;
      setProgress(m_progress + moduleInfo(m_id.ModuleType).partialReadStep);
    }
    return;
  }
  const Module m = moduleOfWriteCommand(c);
  if (m != Module::None && n == 1) {
    m_x.timeoutStartUs = m_clock.nowUs();
    m_x.Reply = m_link.ReadPending();
    acknowledgement(m);
  }
}

void LocalLink::finishRead() {
  m_x.Reply = m_link.ReadPending();
  m_x.ExchangeActive = false;
  m_pollRunning = false;
  if (m_kind == ExchangeKind::Write) {
    finishReadBeforeWrite();
    return;
  }
  setProgress(ProgressMax);

  const Module m = m_id.ModuleType;
  ExchangeOutcome outcome;
  outcome.kind = ExchangeKind::Read;
  outcome.module = m;
  // Decode into a copy: a block the decoder refuses leaves the
  // parameters exactly as they were.
  ParameterSet decoded = m_params;
  const BlockError e = readBlock(m, m_x.Reply, decoded);
  if (e == BlockError::None) {
    if (m == Module::Alarm)
      noteReportedBlock(m_x.Reply);
    m_params = decoded;
    if (m_callbacks.parametersChanged)
      m_callbacks.parametersChanged();
  } else {
    outcome.result = ExchangeOutcome::Result::BlockFailed;
    outcome.message = LinkMessage{LinkMessage::Kind::Block, e};
    showMessage(outcome.message);
  }
  if (m == Module::Alarm) {
    m_indicator = m_params.held().serviceRepeatActive == 1 ? ServiceIndicator::Green : ServiceIndicator::Red;
    notifyStatus();
  }
  logRaw(m_x.Reply);
  setProgress(ProgressDone);
  if (outcome.ok())
    outcome.backupPath = backup(true, &outcome.backupError);
  m_queue.wait(PauseBeforeEndUs);
  m_queue.then([this, outcome] { EndExchange(outcome); });
}

void LocalLink::acknowledgement(Module m) {
  const QByteArray &r = m_x.Reply;
  if (r == "D") {
    setProgress(m_progress + moduleInfo(m).ackStep);
    *sendRequest(m) = true;
    log(QStringLiteral("D"));
    return;
  }
  ExchangeOutcome outcome;
  outcome.kind = ExchangeKind::Write;
  outcome.module = m;
  if (r == "E") {
    m_x.Reply = m_link.ReadPending(); // anything left is discarded
    m_x.ExchangeActive = false;
    *sendRequest(m) = false;
    outcome.result = ExchangeOutcome::Result::ErrorAck;
    outcome.message = LinkMessage{LinkMessage::Kind::ErrorAck};
    showMessage(outcome.message);
  } else if (r == "Z") {
    setProgress(ProgressDone);
    logRaw(r);
    log(m_x.TxTrace);
    m_x.Reply = m_link.ReadPending();
    m_x.ExchangeActive = false;
    *sendRequest(m) = false;
    // "Z" before the last element went out means the communicator took
    // a different frame than the one built: that write failed.
    if (m_x.TxIndex - 1 < frameLength(m)) {
      outcome.result = ExchangeOutcome::Result::Incomplete;
      outcome.message = LinkMessage{LinkMessage::Kind::Incomplete};
      showMessage(outcome.message);
    } else {
      if (m == Module::Alarm) { // the communicator keeps what went out
        noteReportedBlock(m_x.frame.bytes(blockLength(m)));
        // Until its next identity reply, show what it holds now, not the
        // reply from before the write (a deleted service time stays 0).
        const Reported kept = m_reported.value(m_id.SerialNumberText);
        if (kept.resets)
          m_id.ResetsText = QString::number(*kept.resets);
        if (kept.hours)
          m_id.ServiceIntervalText = QString::number(*kept.hours);
      }
      outcome.backupPath = backup(false, &outcome.backupError);
    }
  } else {
    logRaw(r); // anything else waits for a valid acknowledgement or the time-out
    return;
  }
  m_queue.wait(PauseBeforeEndUs);
  m_queue.then([this, outcome] { EndExchange(outcome); });
}

void LocalLink::sendNextFrameElement(Module m) {
  const int bound = frameLength(m);
  bool wrote = false;
  bool ok = true;
  if (m_x.TxIndex == 0) {
    // Built from scratch for every write: nothing of an earlier frame goes out.
    QString why;
    if (!buildWriteFrame(m, m_x.frame, &why)) {
      abortExchange(ExchangeOutcome::Result::Refused,
                    LinkMessage{.kind = LinkMessage::Kind::Refused, .detail = why});
      return;
    }
    m_x.TxIndex = 1;
    ok = m_link.port().WriteByte(quint8(m_x.frame[1] & 0xFF));
    wrote = true;
  } else if (m_x.TxIndex >= 2 && m_x.TxIndex <= bound) {
    ok = m_link.port().WriteByte(quint8(m_x.frame[m_x.TxIndex] & 0xFF));
    wrote = true;
  }
  if (wrote)
    m_x.LastWriteOk = ok;
  if (m_x.TxIndex <= TxFrame::Capacity)
    m_x.TxTrace += QLatin1Char('-') + QString::number(m_x.frame[m_x.TxIndex]);
  ++m_x.TxIndex;
  *sendRequest(m) = false;
  if (wrote && !ok) {
    abortExchange(ExchangeOutcome::Result::LinkLost);
    return;
  }
  if (wrote)
    m_queue.wait(PauseAfterByteUs);
}

void LocalLink::abortExchange(ExchangeOutcome::Result why, const LinkMessage &message) {
  m_x.ExchangeActive = false;
  m_x.SendAlarmFrame = m_x.SendOptionFrame = m_x.SendSwitchFrame = false;
  m_pollRunning = false;
  if (why == ExchangeOutcome::Result::LinkLost)
    m_link.releasePort();
  ExchangeOutcome outcome;
  outcome.kind = m_kind;
  outcome.module = m_exchangeModule;
  outcome.result = why;
  outcome.message = message;
  showMessage(outcome.message);
  m_queue.wait(PauseBeforeEndUs);
  m_queue.then([this, outcome] { EndExchange(outcome); });
}

} // namespace tolmaset
