/*
 * Reads the alarm module's parameter image from the communicator block by block through the
 * connection's LineBox, and applies it to the parameter set one group at a time. start() picks the
 * selected groups and seeds the reply image from alarmImage. Each block is asked for with an ATDE8
 * request; a "FULL" line leads to fetching its DTMF symbols, which are decoded into the image, and
 * a checksum exchange then confirms the block. onLine() and onTimeout() dispatch on
 * m_checksumPhase. Missing symbols, a second OK, an "NA" answer, a checksum mismatch and time-outs
 * all resend the same block's request. After each group's last block the whole image is decoded
 * into the parameter set, and the read completes when no selected group remains.
 */
#include "remote/RemoteRead.h"

#include "app/Backups.h"
#include "compare/Comparison.h"
#include "remote/DtmfSymbols.h"
#include "remote/RemoteConnection.h"

namespace tolmaset {

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");
const QByteArray ChecksumCommand = QByteArrayLiteral("ATDE8**\r\n");
const QByteArray RepeatTime = QByteArrayLiteral("   repeat time");
const QByteArray RepeatTimeout = QByteArrayLiteral("   repeat timeout");

// Each entry is {page, block}; request() turns {1, 3} into "ATDE8*13" plus CR LF.
constexpr ReadBlock BasicBlocks[] = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 7}};
constexpr ReadBlock EmergencyBlocks[] = {{1, 5}, {1, 6}, {1, 7}, {2, 0}, {2, 1}, {2, 2}};
constexpr ReadBlock OtherBlocks[] = {{2, 3}, {2, 4}, {2, 5}, {2, 6}};

// progressSteps is two per block, one when the checksum is asked for and one when the block is
// confirmed: six blocks give 12, four give 8.
const ReadGroup Groups[ReadGroupCount] = {
    {1, {"Remote", 14}, "CheckBox1", BasicBlocks, 12},
    {2, {"Remote", 16}, "CheckBox3", EmergencyBlocks, 12},
    {3, {"Remote", 18}, "CheckBox4", OtherBlocks, 8},
};

// The answer's line without "OK" and CR LF.
QByteArray symbolsOf(const QByteArray &answer) {
  // An answer shorter than four bytes yields no symbols, so fetchBlock then asks for the block
  // again.
  return answer.size() >= 4 ? answer.chopped(4) : QByteArray();
}

// The announced checksum as hexadecimal digits; what is no symbol stays as it came.
QByteArray checksumOf(const QByteArray &answer) {
  // Only the first two characters carry the checksum; checksumLine compares them with checksumText
  // of the decoded bytes.
  QByteArray digits = answer.left(2);
  for (char &c : digits)
    if (isDtmfSymbol(c))
      c = symbolHexDigit(c);
  return digits;
}

} // namespace

QByteArray ReadBlock::request() const {
  return "ATDE8*" + QByteArray::number(page) + QByteArray::number(block) + CrLf;
}

const ReadGroup &readGroup(int group) {
  // Groups are numbered from 1, so group 1 is Groups[0].
  Q_ASSERT(group >= 1 && group <= ReadGroupCount);
  return Groups[group - 1];
}

RemoteRead::RemoteRead(RemoteConnection &remote, ParameterSet &params, ReadingImages &images,
                       const Clock &clock)
    : RemoteTransfer(remote, clock), m_params(params), m_images(images) {}

ReadBlock RemoteRead::block() const {
  // Before start and after completion m_group is below 1, and block() then yields page 1, block 0.
  if (m_group < 1)
    return {1, 0};
  return current().blocks[size_t(m_blockIndex)];
}

QString RemoteRead::currentText() const {
  if (!m_started || m_group < 1)
    return {};
  const ReadBlock b = block();
  // Block {2, 7} of group 1, for example, reads "2-7-1".
  return QStringLiteral("%1-%2-%3").arg(b.page).arg(b.block).arg(m_group);
}

bool RemoteRead::start(const std::array<bool, ReadGroupCount> &groups, TransferMessage *refusal) {
  if (state() != State::Idle)
    return false;
  // Compare of read is enabled before any refusal check, so it stays enabled even when start()
  // returns false.
  m_remote.enableCompare();
  int first = 0;
  // Counting down leaves the lowest selected group: with groups 2 and 3 selected, first ends as 2.
  for (int g = ReadGroupCount; g >= 1; --g)
    if (groups[size_t(g - 1)])
      first = g;
  if (first == 0) {
    if (refusal)
      *refusal = {TransferMessage::Kind::NothingSelected, {}, {}};
    return false;
  }
  QString why;
  // The reply starts as a full alarm image, so each block overwrites only its own range. An empty
  // image refuses the start, with the reason taken from why.
  const QByteArray base = alarmImage(m_params, &why);
  if (base.isEmpty()) {
    if (refusal)
      *refusal = {TransferMessage::Kind::Refused, why, {}};
    return false;
  }
  if (!begin(refusal))
    return false;
  m_groups = groups;
  // The answer time-out is 250 ticks plus ReadTimeoutExtraTicks through a GSM gateway, and 110
  // plus the same extra otherwise.
  setTimer1(ReadTickUs, m_remote.answerTimeoutTicks() + ReadTimeoutExtraTicks, false);
  setProgressRange(0, 1);
  setProgress(1);
  resetCounters();
  m_receSent = false;
  discardPending();
  m_dtmf.clear();
  m_receivedChecksum.clear();
  m_reply = base;
  m_images.previous = base;
  link().rxText.clear();
  pause(ReadStartPauseUs);
  // With groups 1 and 3 selected, the maximum is 1 + 12 + 8 = 21.
  int maximum = 1;
  for (const ReadGroup &g : Groups)
    if (groups[size_t(g.number - 1)])
      maximum += g.progressSteps;
  setProgressRange(0, maximum);
  m_group = first;
  m_blockIndex = 0;
  m_blocksDone = 0;
  m_started = true;
  notify();
  then([this] {
    sendRequest({});
    restartTimer1();
  });
  requestStep();
  return true;
}

void RemoteRead::sendRequest(const QByteArray &note) {
  const QByteArray request = block().request();
  send(request);
  report("> " + request + note);
}

void RemoteRead::onLine() {
  if (m_checksumPhase)
    checksumLine();
  else
    dataLine();
}

void RemoteRead::onTimeout() {
  repeatBlock(m_checksumPhase ? RepeatTimeout : RepeatTime);
}

void RemoteRead::dataLine() {
  QByteArray &rx = link().rxText;
  // The line is compared without its trailing CR LF.
  const QByteArray line = rx.chopped(2);
  if (line == "FULL") {
    report("< " + rx);
    rx.clear();
    fetchBlock();
    return;
  }
  if (line == "OK") {
    report("< " + rx);
    rx.clear();
    // m_receSent marks that this block's first OK was already answered with the Rece command.
    if (m_receSent) {
      // A second "OK" for the block: nothing more will come; ask again.
      repeatBlock(RepeatTime);
      return;
    }
    m_receSent = true;
    send(ReceCommand);
    report("> " + ReceCommand);
    // If no OK arrives within ShortPollLimit, the read fails and closes the connection.
    pollFor(OkLine, ShortPollLimit, [this](bool found) {
      if (!found) {
        fail(TransferMessage::Kind::DataReceNoOk, true);
        return;
      }
      report("< " + link().rxText);
      link().rxText.clear();
      restartTimer1();
    });
    return;
  }
  otherLine();
}

void RemoteRead::otherLine() {
  link().rxText.clear();
  // Unexpected lines are counted until the counters reset on a repeat or the next block; passing
  // ReadMismatchLimit fails the read with a communication message.
  if (++m_mismatch > ReadMismatchLimit) {
    fail(TransferMessage::Kind::Communication, true);
    return;
  }
  restartTimer1();
}

// "FULL": the LineBox holds the block's symbols.
void RemoteRead::fetchBlock() {
  send(RecnCommand);
  report("> " + RecnCommand);
  pollFor(CrLf, ShortPollLimit, [this](bool found) {
    if (!found) {
      fail(TransferMessage::Kind::RecnNoAnswer, false);
      return;
    }
    QByteArray &rx = link().rxText;
    report("< " + rx);
    m_dtmf += symbolsOf(rx);
    rx.clear();
    if (m_dtmf.size() < SymbolsPerBlock) {
      // Symbols that did not come are never read: the block is asked for again.
      repeatBlock(RepeatTime);
      return;
    }
    storeBlock();
    fetchChecksum();
  });
}

void RemoteRead::storeBlock() {
  // Only the first SymbolsPerBlock symbols are decoded; any further ones are dropped.
  const QByteArray bytes = bytesFromSymbols(m_dtmf.left(SymbolsPerBlock));
  m_reply.replace(block().offset(), bytes.size(), bytes);
  m_computedChecksum = checksumText(bytes);
  // fresh receives the partly filled image after every stored block.
  m_images.fresh = m_reply;
}

void RemoteRead::fetchChecksum() {
  pause(ChecksumRequestPauseUs);
  // The checksum phase starts only once the command is sent after the pause, with fresh counters
  // for the checksum exchange.
  then([this] {
    send(ChecksumCommand);
    report("> " + ChecksumCommand + "   checksum");
    discardPending();
    setProgress(progress() + 1);
    resetCounters();
    m_receSent = false;
    m_receivedChecksum.clear();
    m_checksumPhase = true;
  });
  // Waiting for OK to the checksum command uses LongPollLimit and, when it fails, closes the
  // connection.
  pollFor(OkLine, LongPollLimit, [this](bool found) {
    if (!found) {
      fail(TransferMessage::Kind::ChecksumNoOk, true);
      return;
    }
    report("< " + link().rxText);
    link().rxText.clear();
    pause(ChecksumRecePauseUs);
    then([this] {
      send(ReceCommand);
      report("> " + ReceCommand);
      link().rxText.clear();
    });
    pause(ChecksumPhasePauseUs);
    restartTimer1();
  });
}

void RemoteRead::checksumLine() {
  QByteArray &rx = link().rxText;
  // A complete answer of two characters plus CR LF is four bytes; any other size counts as an
  // unexpected line.
  if (rx.size() != 4) {
    otherLine();
    return;
  }
  // Two characters: the checksum is on its way.
  report("< " + rx);
  rx.clear();
  pause(call().gsm ? ChecksumWaitGsmUs : ChecksumWaitUs);
  then([this] {
    send(RecnCommand);
    report("> " + RecnCommand);
  });
  pollFor(CrLf, ShortPollLimit, [this](bool found) {
    if (!found) {
      fail(TransferMessage::Kind::ChecksumRecnNoAnswer, false);
      return;
    }
    QByteArray &answer = link().rxText;
    report("< " + answer);
    // An answer starting with "NA" resends the block request with the time-out note.
    if (answer.startsWith("NA")) {
      repeatBlock(RepeatTimeout);
      return;
    }
    m_receivedChecksum = checksumOf(answer);
    answer.clear();
    // A matching checksum confirms the block; otherwise the request is resent, with both checksums
    // in the note.
    if (m_receivedChecksum == m_computedChecksum) {
      nextBlock();
      return;
    }
    repeatBlock("   repeat for checksum" + m_receivedChecksum + " <> " + m_computedChecksum);
  });
}

void RemoteRead::repeatBlock(const QByteArray &note) {
  sendRequest(note);
  discardPending();
  link().rxText.clear();
  setProgress(2);
  resetCounters();
  m_receSent = false;
  m_dtmf.clear();
  m_checksumPhase = false;
  restartTimer1();
}

void RemoteRead::nextBlock() {
  m_checksumPhase = false;
  setProgress(progress() + 1);
  resetCounters();
  m_receSent = false;
  m_dtmf.clear();
  discardPending();
  pause(NextBlockPauseUs);
  then([this] {
    ++m_blocksDone;
    // Past the group's last block, the group's image is applied before the next selected group is
    // looked for.
    if (++m_blockIndex >= int(current().blocks.size())) {
      if (!applyGroup())
        return;
      int next = 0;
      for (int g = m_group + 1; g <= ReadGroupCount && next == 0; ++g)
        if (m_groups[size_t(g - 1)])
          next = g;
      // m_blocksDone counts one extra step for each finished group on top of its blocks.
      ++m_blocksDone;
      m_blockIndex = 0;
      if (next == 0) {
        m_group = 0;
        notify();
        end({TransferOutcome::Result::Completed, {}, true, {}, {}, {}});
        return;
      }
      m_group = next;
    }
    notify();
    pause(BlockRequestPauseUs);
    then([this] {
      sendRequest({});
      restartTimer1();
    });
  });
}

// The group's last block is confirmed: the image goes into the parameter set.
bool RemoteRead::applyGroup() {
  // Decoding goes into a copy, so a refused image leaves m_params unchanged.
  ParameterSet decoded = m_params;
  const BlockError e = readBlock(Module::Alarm, m_reply, decoded);
  if (e != BlockError::None) {
    // A refused image would reset the parameters; they stay as they are.
    end({TransferOutcome::Result::Failed, {TransferMessage::Kind::BlockRefused, {}, e}, true, {}, {}, {}});
    return false;
  }
  m_params = decoded;
  m_groupsDone.append(m_group);
  if (m_group == 1)
    m_indicator = m_params.held().serviceRepeatActive == 1 ? ServiceIndicator::Green : ServiceIndicator::Red;
  // The group number is captured by value, so the callback reports the group just applied even
  // after m_group moves on.
  post([this, group = m_group] {
    if (groupApplied)
      groupApplied(group);
  });
  return true;
}

void RemoteRead::fail(TransferMessage::Kind kind, bool closes) {
  end({TransferOutcome::Result::Failed, {kind, {}, {}}, closes, {}, {}, {}});
}

void RemoteRead::fillOutcome(TransferOutcome &o) {
  o.groupsDone = m_groupsDone;
  // A backup is written only for a completed read with m_backups set; its failure text goes to
  // backupError.
  if (m_backups && o.result == TransferOutcome::Result::Completed)
    o.backupPath = saveBackup(m_params, m_params.held().serial, moduleName(Module::Alarm), BackupKind::Read,
                              &o.backupError);
}

} // namespace tolmaset
