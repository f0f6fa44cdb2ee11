/*
 * Simulates a LineBox on the serial link: it takes CR/LF-terminated AT command lines from the
 * host, answers each with a timed line, and holds a telephone call to a simulated communicator.
 * During the call, DTMF sequences carry the parallel number, the password, block reads, checksums
 * and writes. Answers go into m_pending keyed by start time, and materialize turns them into timed
 * bytes in m_out, queued behind each other, whenever the host calls takeDue. Symbols sent by the
 * communicator wait in m_dtmfIn until AT@RECN fetches them. Faults from the options are matched
 * per command line by prefix and count, and they change only the answer to that line.
 */
#include "sim/SimLineBox.h"

#include "params/ParameterSet.h"
#include "remote/DtmfSymbols.h"
#include "remote/WriteCodes.h"

#include <algorithm>

namespace tolmaset::sim {

namespace {

struct FaultName {
  const char *name;
  LineBoxFault::Kind kind;
};

// Names are compared case-insensitively in parseLineBoxFault.
constexpr FaultName FaultNames[] = {
    {"err", LineBoxFault::Kind::Err},         {"silent", LineBoxFault::Kind::Silent},
    {"garble", LineBoxFault::Kind::Garble},   {"split", LineBoxFault::Kind::Split},
    {"confirm", LineBoxFault::Kind::Confirm}, {"drop", LineBoxFault::Kind::Drop},
    {"unplug", LineBoxFault::Kind::Unplug},   {"badsum", LineBoxFault::Kind::BadSum},
    {"na", LineBoxFault::Kind::Na},           {"short", LineBoxFault::Kind::Short},
    {"twice", LineBoxFault::Kind::Twice},     {"gsm", LineBoxFault::Kind::Gsm},
};

// Zero and negative counts are rejected, because counts start from 1.
bool parseCount(QStringView text, int &out) {
  bool ok = false;
  out = text.toInt(&ok);
  return ok && out >= 1;
}

// "3" gives 3..3, "2-" gives 2..INT_MAX and "2-5" gives 2..5. "5-2" and "-3" are rejected, the
// latter because the empty left side is no count.
bool parseRange(QStringView text, int &from, int &to) {
  const qsizetype dash = text.indexOf(u'-');
  if (dash < 0) {
    if (!parseCount(text, from))
      return false;
    to = from;
    return true;
  }
  if (!parseCount(text.left(dash), from))
    return false;
  if (dash + 1 == text.size()) {
    to = INT_MAX;
    return true;
  }
  return parseCount(text.mid(dash + 1), to) && to >= from;
}

// unitUs is the length of one unit in microseconds, and maxSeconds caps the result. Example: "1.5"
// with unitUs 1e6 gives 1500000 us; "0.25" with unitUs 1e3 gives 250 us. The value is rounded to
// the nearest microsecond.
bool parseMs(const QString &text, qint64 &outUs, double maxSeconds, double unitUs) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || v < 0 || v * unitUs > maxSeconds * 1e6)
    return false;
  outUs = qint64(v * unitUs + 0.5);
  return true;
}

constexpr qint64 ByteTimeNs = SimCommunicator::ByteTimeNs;

} // namespace

// ---------------------------------------------------------------- options

bool parseLineBoxFault(QStringView text, LineBoxFault &out, QString *error) {
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  QStringView body = text.trimmed();
  LineBoxFault f;
  QStringView range;
  // The count is split off at the last colon, so the command part itself may not contain one.
  // Example: "err/AT@NORM:1-11" gives the name "err", the command "AT@NORM" and the range 1..11.
  const qsizetype colon = body.lastIndexOf(u':');
  if (colon >= 0) {
    range = body.mid(colon + 1);
    body = body.left(colon);
  }
  const qsizetype slash = body.indexOf(u'/');
  const QStringView name = slash >= 0 ? body.left(slash) : body;
  if (slash >= 0) {
    // The command is upper-cased because handleLine matches it against the upper-cased line. With
    // no "/", the command stays empty and matches every line.
    f.command = body.mid(slash + 1).toString().trimmed().toUpper().toLatin1();
    if (f.command.isEmpty())
      return fail(QStringLiteral("fault \"%1\" names no command after \"/\"").arg(text));
  }
  bool known = false;
  for (const FaultName &fn : FaultNames) {
    if (name.compare(QLatin1String(fn.name), Qt::CaseInsensitive) == 0) {
      f.kind = fn.kind;
      known = true;
    }
  }
  if (!known)
    return fail(QStringLiteral("unknown LineBox fault \"%1\"").arg(text));
  if (colon >= 0 && !parseRange(range, f.from, f.to))
    return fail(QStringLiteral("bad count in fault \"%1\" (N, N-M or N-)").arg(text));
  out = f;
  return true;
}

QString lineBoxFaultSyntaxHelp() {
  return QStringLiteral("  err[/CMD][:RANGE]      \"ERR\" answers the command, which is not carried out\n"
                        "  silent[/CMD][:RANGE]   no answer, the command is lost\n"
                        "  garble[/CMD][:RANGE]   the answer's last character arrives as \"?\"\n"
                        "  split[/CMD][:RANGE]    the answer comes in pieces of 3 bytes, 60 ms apart\n"
                        "  confirm[/CMD][:RANGE]  the communicator confirms the command's DTMF with \"C\"\n"
                        "  drop[/CMD][:RANGE]     the communicator hangs up instead of confirming\n"
                        "  unplug[/CMD][:RANGE]   the LineBox is unplugged when the command arrives\n"
                        "  badsum[/CMD][:RANGE]   the communicator's checksum for ATDE8** is one too high\n"
                        "  na[/CMD][:RANGE]       AT@RECN is answered \"NA\" and the symbols are lost\n"
                        "  short[/CMD][:RANGE]    AT@RECN delivers half the symbols, the rest is lost\n"
                        "  twice[/CMD][:RANGE]    the answer comes a second time, 100 ms later\n"
                        "  gsm[/CMD][:RANGE]      the communicator answers the command's tones 3 s late\n"
                        "CMD is the beginning of a command line (AT@NORM, ATDE8A, ATDE8*, AT@RECN); any\n"
                        "command when left out. RANGE counts the matching commands from 1: N, N-M or N-;\n"
                        "every one when left out. Example: err/AT@NORM:1-11, confirm/ATDE8A:2-.\n");
}

bool setLineBoxOption(SimLineBoxOptions &o, const QString &key, const QString &value, QString *error) {
  auto bad = [&] {
    if (error)
      *error = QStringLiteral("bad value in LineBox option \"%1=%2\"").arg(key, value);
    return false;
  };
  // Keys are trimmed and compared in lower case. The password and parallel values are trimmed, but
  // the reset text is kept as given.
  const QString k = key.trimmed().toLower();
  if (k == u"password") {
    o.password = value.trimmed();
  } else if (k == u"parallel") {
    o.parallel = value.trimmed();
  } else if (k == u"delay") {
    if (!parseMs(value, o.pickUpUs, 120, 1e6))
      return bad();
  } else if (k == u"reply") {
    if (!parseMs(value, o.replyUs, 10, 1e3))
      return bad();
  } else if (k == u"dtmf") {
    if (!parseMs(value, o.dtmfUs, 2, 1e3))
      return bad();
  } else if (k == u"reset") {
    o.resetLine = value.toLatin1();
  } else if (k == u"fault") {
    // Each comma-separated fault is appended. A bad one stops parsing, and the faults before it
    // stay in o.
    for (const QString &f : value.split(u',', Qt::SkipEmptyParts)) {
      LineBoxFault fault;
      if (!parseLineBoxFault(f, fault, error))
        return false;
      o.faults.append(fault);
    }
  } else {
    if (error)
      *error = QStringLiteral("unknown LineBox option \"%1\"").arg(key);
    return false;
  }
  return true;
}

QString lineBoxOptionHelp() {
  return QStringLiteral(
      "  password=NNNN   the communicator's password (default: Pass of its memory, 5738)\n"
      "  parallel=D      its parallel number (default: Park + 1 when parallel mode is on, else none)\n"
      "  delay=S         seconds until it picks up the call (default 1; 4 is GSM-like)\n"
      "  reply=MS        the LineBox's answer time (default 20)\n"
      "  dtmf=MS         time of one DTMF symbol (default 100)\n"
      "  reset=TEXT      the LineBox's answer to AT@RESET (default \"LINEBOX RESET\")\n"
      "  fault=F         a fault (below); repeat or separate with ','\n");
}

// ---------------------------------------------------------------- device

SimLineBox::SimLineBox(std::shared_ptr<SimCommunicator> remote) : m_remote(std::move(remote)) {
  // The shared handler for commands that need only an "OK".
  const auto ok = [this](const QByteArray &) { answer("OK", m_options.replyUs); };
  setCommand("AT@RESET", [this](const QByteArray &) {
    hangUpLine();
    answer(m_options.resetLine, m_options.resetUs);
  });
  setCommand("AT@DEFAULT", ok);
  setCommand("AT@NORM", ok);
  setCommand("AT@BASIC", ok);
  setCommand("ATA", [this](const QByteArray &) {
    m_offHook = true;
    answer("OK", m_options.replyUs);
  });
  setCommand("ATH", [this](const QByteArray &) {
    hangUpLine();
    answer("OK", m_options.replyUs);
  });
  setCommand("ATDE", [this](const QByteArray &line) { onDial(line); });
  setCommand("AT@RECE", [this](const QByteArray &) { answer(dropped() ? "ERR" : "OK", m_options.replyUs); });
  setCommand("AT@RECN", [this](const QByteArray &line) { onReceived(line); });
  // Sequences are matched by longest prefix in hearSequence, so "8**" (checksum) wins over "8*"
  // (block read) for the same symbols.
  setSequence("8A", [this](const QByteArray &) { confirm('B'); });
  setSequence("8*", [this](const QByteArray &symbols) { sendBlock(symbols); });
  setSequence("8**", [this](const QByteArray &) { sendChecksum(); });
  for (int g = 1; g <= WriteGroupCount; ++g)
    for (const WriteCode &c : writeGroup(g).codes)
      setSequence(c.code, [this](const QByteArray &symbols) { applyWrite(symbols); });
}

void SimLineBox::setOptions(const SimLineBoxOptions &o) {
  m_options = o;
  // One counter per fault, all starting at 0, so fault ranges count again from the first matching
  // line after new options.
  m_faultSeen = QList<int>(o.faults.size(), 0);
}

void SimLineBox::setCommand(const QByteArray &prefix, Command handler) {
  // Stored in upper case because handleLine compares the upper-cased line. Sequences are stored as
  // given, since DTMF symbols are matched exactly.
  m_table[prefix.toUpper()] = std::move(handler);
}

void SimLineBox::setSequence(const QByteArray &prefix, Sequence handler) {
  m_sequences[prefix] = std::move(handler);
}

void SimLineBox::clearObservations() {
  m_commands.clear();
  m_heard.clear();
  m_answerTimeNs = 0;
  m_ownLineTimeNs = 0;
}

bool SimLineBox::inCall(qint64 nowUs) const {
  const qint64 t = nowUs * 1000;
  // A call is in progress from the pick-up time until the drop time, if one is set; a call still
  // ringing does not count.
  return m_call && m_pickUpNs >= 0 && t >= m_pickUpNs && !(m_dropNs >= 0 && t >= m_dropNs);
}

bool SimLineBox::dropped() const {
  // Judged at m_nowNs, the arrival time of the line being handled, not at the host's present time.
  return m_call && m_dropNs >= 0 && m_nowNs >= m_dropNs;
}

QString SimLineBox::expectedPassword() const {
  // The value is read from the communicator's memory at each check, so a remote write of Pass
  // takes effect for the next login.
  if (m_options.password)
    return *m_options.password;
  ParameterSet p;
  ReadAlarmBlock(m_remote->memory(), p);
  return p.text(u"Pass");
}

QString SimLineBox::expectedParallel() const {
  if (m_options.parallel)
    return *m_options.parallel;
  ParameterSet p;
  ReadAlarmBlock(m_remote->memory(), p);
  // Example: with Para set and Park 2, the parallel number is "3", and the communicator answers
  // "3B". With Para off, the number is empty and "B" alone matches.
  return p.flag(u"Para") ? QString::number(p.value(u"Park") + 1) : QString();
}

// ---------------------------------------------------------------- commands

void SimLineBox::handleLine(const QByteArray &line) {
  // The command is logged with its arrival time in microseconds, before any fault acts on it.
  m_commands.append({line, m_nowNs / 1000});
  const QByteArray upper = line.toUpper();
  bool err = false, silent = false, unplug = false;
  // The per-answer fault flags are cleared for every line, so a fault affects only the answer to
  // the line it matched.
  m_garble = m_split = m_badConfirm = m_drop = false;
  m_badSum = m_na = m_short = m_twice = m_lag = false;
  m_lastLineEndNs = std::max(m_lastLineEndNs, m_nowNs);
  for (qsizetype i = 0; i < m_options.faults.size(); ++i) {
    const LineBoxFault &f = m_options.faults[i];
    if (!upper.startsWith(f.command))
      continue;
    // The count rises for every line matching the fault's command, even outside its range.
    // Example: with err/AT@NORM:2-, the first AT@NORM passes and each later one gets "ERR".
    const int seen = ++m_faultSeen[i];
    if (seen < f.from || seen > f.to)
      continue;
    switch (f.kind) {
    case LineBoxFault::Kind::Err:
      err = true;
      break;
    case LineBoxFault::Kind::Silent:
      silent = true;
      break;
    case LineBoxFault::Kind::Garble:
      m_garble = true;
      break;
    case LineBoxFault::Kind::Split:
      m_split = true;
      break;
    case LineBoxFault::Kind::Confirm:
      m_badConfirm = true;
      break;
    case LineBoxFault::Kind::Drop:
      m_drop = true;
      break;
    case LineBoxFault::Kind::Unplug:
      unplug = true;
      break;
    case LineBoxFault::Kind::BadSum:
      m_badSum = true;
      break;
    case LineBoxFault::Kind::Na:
      m_na = true;
      break;
    case LineBoxFault::Kind::Short:
      m_short = true;
      break;
    case LineBoxFault::Kind::Twice:
      m_twice = true;
      break;
    case LineBoxFault::Kind::Gsm:
      m_lag = true;
      break;
    }
  }
  // Precedence is unplug, then silent, then err; the line's handler runs only when none of these
  // applies. The unplug comes 1 us after the line arrived, and an unplug already scheduled is
  // kept.
  if (unplug) {
    if (m_unplugNs < 0)
      m_unplugNs = m_nowNs + 1000;
    return;
  }
  if (silent)
    return;
  if (err) {
    answer("ERR", m_options.replyUs);
    return;
  }
  // The longest prefix wins: "AT@RECN" before "AT@REC", "ATDE" before "AT".
  const Command *handler = nullptr;
  qsizetype best = -1;
  for (const auto &[prefix, h] : m_table) {
    if (upper.startsWith(prefix) && prefix.size() > best) {
      best = prefix.size();
      handler = &h;
    }
  }
  if (handler)
    (*handler)(line);
  else
    answer("ERR", m_options.replyUs);
}

void SimLineBox::onDial(const QByteArray &line) {
  // The symbols are everything after "ATDE".
  const QByteArray symbols = line.mid(4);
  if (!m_offHook || dropped()) {
    answer("ERR", m_options.replyUs);
    return;
  }
  // Example for "ATDE1234" with dtmf 100 ms, reply 20 ms and delay 1 s: the tones take 400 ms, the
  // communicator picks up 1.42 s after arrival, and "OK" comes 420 ms after arrival.
  const qint64 tonesUs = symbols.size() * m_options.dtmfUs;
  const qint64 tonesEndNs = m_nowNs + tonesUs * 1000;
  if (!m_call) {
    // The number: the communicator picks up a while after it is dialled.
    m_call = true;
    m_dropNs = -1;
    m_remoteState = Remote::Select;
    m_pickUpNs = tonesEndNs + (m_options.replyUs + m_options.pickUpUs) * 1000;
  } else if (inCall(tonesEndNs / 1000)) {
    // The LineBox sends tones: what the communicator was sending ends, what waited is dropped.
    m_dtmfIn.clear();
    m_fullAtNs = -1;
    m_fullSaid = false;
    hearSequence(symbols, tonesEndNs);
  }
  answer("OK", tonesUs + m_options.replyUs);
}

void SimLineBox::onReceived(const QByteArray &) {
  if (dropped()) {
    answer("ERR", m_options.replyUs);
    return;
  }
  QByteArray symbols;
  // Only symbols whose last tone has ended by the line's arrival are fetched; later ones keep
  // waiting.
  while (!m_dtmfIn.empty() && m_dtmfIn.front().second <= m_nowNs) {
    symbols.append(m_dtmfIn.front().first);
    m_dtmfIn.pop_front();
  }
  // Fetching re-arms FULL for the symbols still waiting.
  m_fullAtNs = -1;
  m_fullSaid = false;
  scheduleFull();
  // The fetched symbols are already out of m_dtmfIn, so with "na" and "short" they are lost for
  // good.
  if (m_na) {
    answer("NA", m_options.replyUs);
    return;
  }
  if (m_short)
    symbols.truncate(symbols.size() / 2);
  answer(symbols + "OK", m_options.replyUs);
}

void SimLineBox::hangUpLine() {
  m_offHook = false;
  m_call = false;
  m_pickUpNs = -1;
  m_dropNs = -1;
  m_remoteState = Remote::Idle;
  m_dtmfIn.clear();
  m_fullAtNs = -1;
  m_fullSaid = false;
  m_lastBlock.clear();
}

// ---------------------------------------------------------------- communicator

void SimLineBox::hearSequence(const QByteArray &symbols, qint64 atNs) {
  m_heard.append({symbols, atNs / 1000});
  const qint64 arrival = m_nowNs;
  // m_nowNs is moved to the end of the tones for the duration of the call, so confirmations,
  // blocks and hang-ups are timed from there. It is restored afterwards for the "OK" of the ATDE
  // line.
  m_nowNs = atNs;
  // Until login, any sequence ending in "B" is taken as a parallel number; one that does not match
  // is ignored.
  if (m_remoteState != Remote::LoggedIn && symbols.endsWith('B')) {
    if (QString::fromLatin1(symbols.chopped(1)) == expectedParallel()) {
      m_remoteState = Remote::Password;
      confirm('A');
    }
  } else if (m_remoteState == Remote::Password && symbols.startsWith('#')) {
    // A wrong password makes the communicator hang up confirmUs later.
    if (QString::fromLatin1(symbols.mid(1)) == expectedPassword())
      m_remoteState = Remote::LoggedIn;
    else
      communicatorHangsUp(m_options.confirmUs);
  } else if (m_remoteState == Remote::LoggedIn) {
    const Sequence *handler = nullptr;
    qsizetype best = -1;
    for (const auto &[prefix, h] : m_sequences) {
      if (symbols.startsWith(prefix) && prefix.size() > best) {
        best = prefix.size();
        handler = &h;
      }
    }
    // Sequences that match no prefix are ignored while logged in.
    if (handler)
      (*handler)(symbols);
  }
  m_nowNs = arrival;
}

void SimLineBox::confirm(char symbol) {
  if (m_drop) {
    communicatorHangsUp(m_options.confirmUs);
    return;
  }
  communicatorSends(QByteArray(1, m_badConfirm ? 'C' : symbol), answerDelayUs());
}

qint64 SimLineBox::answerDelayUs() const {
  return m_options.confirmUs + (m_lag ? GsmLagUs : 0);
}

void SimLineBox::sendBlock(const QByteArray &symbols) {
  if (symbols.size() != 4)
    return;
  const int page = symbols[2] - '0';
  const int block = symbols[3] - '0';
  if (page < 1 || page > 2 || block < 0 || block > 7)
    return;
  if (m_drop) {
    communicatorHangsUp(m_options.confirmUs);
    return;
  }
  // Kept so that the following "8**" can send this block's checksum.
  m_lastBlock = m_remote->block().mid((page - 1) * 128 + block * 16, 16);
  communicatorSends(symbolsFromBytes(m_lastBlock), answerDelayUs());
}

// Nothing is sent when no block has been read on this call.
void SimLineBox::sendChecksum() {
  if (m_lastBlock.isEmpty())
    return;
  if (m_drop) {
    communicatorHangsUp(m_options.confirmUs);
    return;
  }
  int sum = 0;
  for (char b : m_lastBlock)
    sum += quint8(b);
  if (m_badSum)
    ++sum;
  // The sum of the 16 bytes modulo 256, sent as one byte's symbols.
  communicatorSends(symbolsFromBytes(QByteArray(1, char(sum % 256))), answerDelayUs());
}

// A remote-write command: the value goes into the memory where the basic
// module's block holds it; the other bytes stay as they are.
void SimLineBox::applyWrite(const QByteArray &symbols) {
  const QByteArray memory = m_remote->memory();
  ParameterSet before;
  if (ReadAlarmBlock(memory, before) != BlockError::None)
    return;
  ParameterSet after = before;
  if (!applyWriteSequence(symbols, after))
    return;
  // Both parameter sets are built into block bytes and compared, so only bytes the written value
  // changes are copied. Every other byte keeps what the memory holds.
  const QByteArray was = buildBlockBytes(Module::Alarm, before);
  const QByteArray now = buildBlockBytes(Module::Alarm, after);
  if (was.size() != memory.size() || now.size() != memory.size())
    return; // a value the block cannot store is not taken
  QByteArray stored = memory;
  for (qsizetype i = 0; i < stored.size(); ++i)
    if (now[i] != was[i])
      stored[i] = now[i];
  m_remote->storeMemory(stored);
  confirm('B');
}

void SimLineBox::communicatorSends(const QByteArray &symbols, qint64 afterUs) {
  // The first symbol ends dtmfUs after the delay, and each later one dtmfUs after the one before
  // it.
  qint64 t = m_nowNs + afterUs * 1000;
  for (char c : symbols) {
    t += m_options.dtmfUs * 1000;
    m_dtmfIn.emplace_back(c, t);
  }
  scheduleFull();
}

// "FULL" when the 32nd symbol waiting to be fetched has come in.
void SimLineBox::scheduleFull() {
  // FULL is announced at most once until AT@RECN resets m_fullSaid, and only when FullSymbols
  // symbols are waiting.
  if (m_fullSaid || m_fullAtNs >= 0 || m_dtmfIn.size() < size_t(FullSymbols))
    return;
  m_fullAtNs = m_dtmfIn[FullSymbols - 1].second;
}

void SimLineBox::emitFull(qint64 nowNs) {
  if (m_fullAtNs < 0 || m_fullAtNs > nowNs)
    return;
  const QByteArray line = QByteArrayLiteral("FULL\r\n");
  const qint64 start = m_fullAtNs;
  const qint64 end = start + (m_options.wireTiming ? line.size() * ByteTimeNs : 0);
  // Only the part of FULL's wire time that does not overlap an answer line already counted is
  // added. Example: when the last answer line ends after FULL would, nothing is added.
  m_ownLineTimeNs += end - std::min(end, std::max(m_lastLineEndNs, m_nowNs));
  m_lastLineEndNs = std::max(m_lastLineEndNs, end);
  m_fullAtNs = -1;
  m_fullSaid = true;
  emitBytes(line, start);
}

void SimLineBox::communicatorHangsUp(qint64 afterUs) {
  if (!m_call)
    return;
  // The drop time marks the end of the call for inCall and dropped.
  m_dropNs = m_nowNs + afterUs * 1000;
  m_remoteState = Remote::Idle;
}

// ---------------------------------------------------------------- answers

void SimLineBox::answer(const QByteArray &text, qint64 afterUs) {
  QByteArray line = text;
  // The garbled character is the last one before CR/LF, so an empty answer stays intact.
  if (m_garble && !line.isEmpty())
    line[line.size() - 1] = '?';
  line += "\r\n";
  const qint64 start = m_nowNs + afterUs * 1000;
  qint64 lastNs = start;
  if (m_split) {
    for (qsizetype i = 0; i < line.size(); i += SplitPieceBytes) {
      const QByteArray piece = line.mid(i, SplitPieceBytes);
      // Piece k starts k * SplitGapUs after the answer's start. lastNs ends as the end of the last
      // piece.
      lastNs = start + (i / SplitPieceBytes) * SplitGapUs * 1000;
      emitBytes(piece, lastNs);
      if (m_options.wireTiming)
        lastNs += piece.size() * ByteTimeNs;
    }
  } else {
    emitBytes(line, start);
    if (m_options.wireTiming)
      lastNs += line.size() * ByteTimeNs;
  }
  // Answer time runs from the host's writing of the line's first byte to the end of the answer's
  // last byte.
  if (m_lineStartNs >= 0)
    m_answerTimeNs += lastNs - m_lineStartNs;
  m_lastLineEndNs = std::max(m_lastLineEndNs, lastNs);
  // The repeat carries the same, possibly garbled, line as one piece.
  if (m_twice)
    emitBytes(line, start + TwiceGapUs * 1000);
}

// Sends a line with no fault treatment and no answer-time accounting.
void SimLineBox::sendLine(const QByteArray &text, qint64 afterUs) {
  emitBytes(text + "\r\n", m_nowNs + afterUs * 1000);
}

void SimLineBox::emitBytes(const QByteArray &bytes, qint64 startNs) {
  m_pending.emplace(startNs, bytes);
}

void SimLineBox::materialize(qint64 nowNs) {
  // A due FULL goes into m_pending first, so it is serialised with the answers in start-time
  // order.
  emitFull(nowNs);
  while (!m_pending.empty() && m_pending.begin()->first <= nowNs) {
    const auto [start, bytes] = *m_pending.begin();
    m_pending.erase(m_pending.begin());
    for (char c : bytes) {
      const qint64 from = std::max(start, m_outFreeNs);
      const qint64 due = m_options.wireTiming ? from + ByteTimeNs : from;
      // The wire is taken even by bytes lost after an unplug, so the times of later bytes do not
      // shift.
      m_outFreeNs = due;
      if (m_unplugNs >= 0 && due >= m_unplugNs)
        continue; // lost with the LineBox
      m_out.emplace_back(quint8(c), due);
    }
  }
}

// ---------------------------------------------------------------- wire

void SimLineBox::resetLink(qint64 nowUs) {
  const qint64 nowNs = nowUs * 1000;
  // A port on another clock: a drop already scheduled has happened by now.
  if (m_unplugNs >= 0 && nowNs < m_lastSeenNs)
    m_unplugNs = std::min(m_unplugNs, nowNs);
  m_pending.clear();
  m_out.clear();
  m_rxLine.clear();
  m_lineStartNs = -1;
  // Every wire and line clock restarts at nowNs, which also lowers m_lastSeenNs for a port on an
  // earlier clock.
  m_inFreeNs = m_outFreeNs = m_nowNs = m_lastSeenNs = m_lastLineEndNs = nowNs;
  // What the communicator sent on a line that was up stays timed on the host clock.
  m_dtmfIn.clear();
  m_fullAtNs = -1;
  m_fullSaid = false;
}

bool SimLineBox::hostWrite(quint8 byte, qint64 nowUs) {
  if (isUnplugged(nowUs))
    return false;
  const qint64 nowNs = nowUs * 1000;
  m_lastSeenNs = std::max(m_lastSeenNs, nowNs);
  // With wire timing, a byte arrives one byte time after both its writing and the end of the
  // previous byte.
  const qint64 arrival = m_options.wireTiming ? std::max(nowNs, m_inFreeNs) + ByteTimeNs : nowNs;
  m_inFreeNs = arrival;
  // The byte is accepted but never handled; it still occupies the input wire.
  if (m_unplugNs >= 0 && arrival >= m_unplugNs)
    return true; // still on the wire when the LineBox went
  m_nowNs = std::max(arrival, m_nowNs);
  if (m_lineStartNs < 0)
    m_lineStartNs = nowNs;
  if (byte == '\n') {
    QByteArray line = m_rxLine;
    if (line.endsWith('\r'))
      line.chop(1);
    m_rxLine.clear();
    handleLine(line);
    m_lineStartNs = -1;
    return true;
  }
  // A line of 512 bytes without an end is thrown away, and the byte that follows starts a new
  // line.
  if (m_rxLine.size() >= 512)
    m_rxLine.clear(); // no line end in sight: noise
  m_rxLine.append(char(byte));
  return true;
}

QByteArray SimLineBox::takeDue(qint64 nowUs) {
  const qint64 nowNs = nowUs * 1000;
  m_lastSeenNs = std::max(m_lastSeenNs, nowNs);
  // Answers and FULL due by nowNs become bytes before the due ones are taken.
  materialize(nowNs);
  QByteArray due;
  while (!m_out.empty() && m_out.front().second <= nowNs) {
    due.append(char(m_out.front().first));
    m_out.pop_front();
  }
  return due;
}

qint64 SimLineBox::nextDueUs() const {
  qint64 due = -1;
  if (!m_out.empty()) {
    due = m_out.front().second;
  } else {
    // With no bytes queued yet, the earliest pending answer or FULL gives the time of its first
    // byte, behind the output wire.
    qint64 start = m_pending.empty() ? -1 : m_pending.begin()->first;
    if (m_fullAtNs >= 0 && (start < 0 || m_fullAtNs < start))
      start = m_fullAtNs;
    if (start >= 0) {
      const qint64 from = std::max(start, m_outFreeNs);
      due = m_options.wireTiming ? from + ByteTimeNs : from;
    }
  }
  if (due < 0 || (m_unplugNs >= 0 && due >= m_unplugNs))
    return -1;
  // Rounded up, so the host never looks before the byte is due.
  return (due + 999) / 1000;
}

} // namespace tolmaset::sim
