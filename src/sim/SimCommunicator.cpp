/*
 * Simulates a module on the serial link. Host bytes enter through hostWrite, get an arrival time
 * and pass to receive. receive hands each byte to the loader, to the Diriru session, to a receiver
 * that an earlier command left waiting, or to the command table keyed by first byte. Replies go
 * through reply(), which applies the configured faults, and then send(), which queues each byte
 * with the time it is due. takeDue and nextDueUs hand the queued bytes out against the caller's
 * clock. The memory image starts from factory settings, a completed write frame replaces it, and
 * saveState and restoreState keep it as text along with the resets and hours.
 */
#include "sim/SimCommunicator.h"

#include "params/ParameterSet.h"

#include <QList>
#include <algorithm>

namespace tolmaset::sim {

namespace {

// One fault word that parseFault accepts, with the range its number must lie in.
struct FaultName {
  const char *name;
  SimFault::Kind kind;
  int minN; // -1: takes no number
  int maxN;
  int defaultN; // used when the number is left out; -1: the number is required
};

// Only silent takes no number. Only badcheck has a default (0). cut and badcheck also accept 0, so
// cut:0 sends no reply bytes at all.
constexpr FaultName FaultNames[] = {
    {"silent", SimFault::Kind::Silent, -1, 0, 0},       {"error", SimFault::Kind::Error, 1, 65535, -1},
    {"drop", SimFault::Kind::Drop, 1, 65535, -1},       {"dup", SimFault::Kind::Duplicate, 1, 65535, -1},
    {"corrupt", SimFault::Kind::Corrupt, 1, 65535, -1}, {"cut", SimFault::Kind::Cut, 0, 65535, -1},
    {"extra", SimFault::Kind::Extra, 1, 65535, -1},     {"badcheck", SimFault::Kind::BadCheck, 0, 255, 0},
    {"unplug", SimFault::Kind::Unplug, 1, 65535, -1},
};

struct ExchangeName {
  const char *name;
  SimExchange exchange;
};

// Names for the text after '@', matched case-insensitively.
constexpr ExchangeName ExchangeNames[] = {
    {"identity", SimExchange::Identity},
    {"read", SimExchange::Read},
    {"write", SimExchange::Write},
};

// The check byte of the module's block; nullptr when it has none.
const Element *checkElement(Module m) {
  // The first element whose rule holds the check byte.
  if (const BlockLayout *layout = moduleInfo(m).layout)
    for (const Element &e : layout->elements)
      if (e.rule.holds == Holds::Check)
        return &e;
  return nullptr;
}

// Where the module's block keeps a held number; nullptr when it does not.
const Element *heldPlace(Module m, HeldValue v) {
  const BlockLayout *layout = moduleInfo(m).layout;
  return layout ? heldElement(*layout, v) : nullptr;
}

// Service hours as the device keeps them: the day count stops at 255.
int keptHours(int hours) {
  hours = std::max(0, hours);
  // Days beyond 255 are dropped, but the hour of the day is kept. For example, 6200 hours is 258
  // days, so it becomes 255 * 24 + 6200 % 24 = 6120 + 8 = 6128. Negative hours become 0.
  return hours / 24 > 255 ? 255 * 24 + hours % 24 : hours;
}

QByteArray factoryMemory(Module m) {
  // The frame of a default ParameterSet is padded with zeros and cut, so the image is exactly
  // blockLength bytes.
  QByteArray mem = buildFrameBytes(m, ParameterSet());
  // The basic module's last byte is never written; it reads as 0.
  mem.append(QByteArray(std::max(0, blockLength(m) - int(mem.size())), '\0'));
  return mem.left(blockLength(m));
}

} // namespace

bool parseFault(QStringView text, SimFault &out, QString *error) {
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  QStringView body = text.trimmed();
  SimFault f;
  // For example, "drop:3@read" limits the fault to Read and leaves "drop:3" to parse.
  const qsizetype at = body.indexOf(u'@');
  if (at >= 0) {
    const QStringView ex = body.mid(at + 1);
    bool found = false;
    for (const ExchangeName &e : ExchangeNames) {
      if (ex.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) {
        f.on = e.exchange;
        found = true;
      }
    }
    if (!found)
      return fail(QStringLiteral("unknown exchange \"%1\" in fault \"%2\"").arg(ex, text));
    body = body.left(at);
  }
  const qsizetype colon = body.indexOf(u':');
  const QStringView name = colon >= 0 ? body.left(colon) : body;
  for (const FaultName &fn : FaultNames) {
    if (name.compare(QLatin1String(fn.name), Qt::CaseInsensitive) != 0)
      continue;
    f.kind = fn.kind;
    if (colon < 0) {
      // A missing number is allowed only for silent (which takes none) and badcheck (default 0).
      // Every other fault is rejected.
      if (fn.minN >= 0 && fn.defaultN < 0)
        return fail(QStringLiteral("fault \"%1\" needs a number").arg(text));
      f.n = fn.defaultN;
    } else {
      if (fn.minN < 0)
        return fail(QStringLiteral("fault \"%1\" takes no number").arg(text));
      bool ok = false;
      // An empty number, as in "drop:", fails toInt and is rejected like one out of range.
      f.n = body.mid(colon + 1).toInt(&ok);
      if (!ok || f.n < fn.minN || f.n > fn.maxN)
        return fail(QStringLiteral("bad number in fault \"%1\"").arg(text));
    }
    // For example, "error:2@read" is rejected, while "error:2" and "error:2@write" are accepted.
    if (f.kind == SimFault::Kind::Error && f.on != SimExchange::Any && f.on != SimExchange::Write)
      return fail(QStringLiteral("fault \"%1\" only happens in a write").arg(text));
    out = f;
    return true;
  }
  return fail(QStringLiteral("unknown fault \"%1\"").arg(text));
}

QString faultSyntaxHelp() {
  return QStringLiteral("  silent        no reply at all\n"
                        "  error:N       \"E\" answers frame byte N of a write\n"
                        "  drop:N        reply byte N is lost\n"
                        "  dup:N         reply byte N is sent twice\n"
                        "  corrupt:N     reply byte N arrives with every bit inverted\n"
                        "  cut:N         the reply ends after N bytes\n"
                        "  extra:N       N bytes of 0 follow the reply\n"
                        "  badcheck[:V]  the check byte of a read block is V (default 0)\n"
                        "  unplug:N      the link drops when reply byte N has been sent\n"
                        "Append @identity, @read or @write to limit a fault to one exchange. Reply\n"
                        "bytes count from 1; in a write, byte N is the acknowledgement of frame byte N.\n");
}

// Only these first bytes are answered. 'M' is registered only when the module allows the Diriru
// upload, and 'R' and 'W' only when it has a block.
SimCommunicator::SimCommunicator(Module module) : m_module(module), m_memory(factoryMemory(module)) {
  setCommand('V', [this] { onIdentity(); });
  setCommand('F', [this] { onLoaderEntry('F'); });
  setCommand('x', [this] { onLoaderEntry('x'); });
  if (moduleInfo(module).allows(DeviceCommand::DiriruUpload))
    setCommand('M', [this] { onDiriruEntry(); });
  if (moduleInfo(module).hasBlock()) {
    setCommand('R', [this] { onRead(); });
    setCommand('W', [this] { onWrite(); });
  }
}

void SimCommunicator::setMemory(const QByteArray &image) {
  // The memory's size never changes. For example, a 10-byte image on a 64-byte memory replaces
  // only the first 10 bytes, and a longer image is cut to fit.
  const int n = std::min<int>(image.size(), m_memory.size());
  m_memory.replace(0, n, image.left(n));
}

void SimCommunicator::loadParameters(const ParameterSet &p) {
  setMemory(buildFrameBytes(m_module, p));
}

QByteArray SimCommunicator::block() const {
  // Works on a copy, so the held numbers are written into the block that is read back while the
  // memory itself stays as written. A number the layout has no place for is skipped.
  QByteArray b = m_memory;
  const auto put = [&](HeldValue v, int number) {
    if (const Element *e = heldPlace(m_module, v))
      putHeldNumber(*e, number, b);
  };
  put(HeldValue::ServiceHours, keptHours(m_identity.serviceHours));
  put(HeldValue::Resets, m_identity.resets);
  put(HeldValue::Firmware, m_identity.version);
  put(HeldValue::Serial, m_identity.serial);
  return b;
}

void SimCommunicator::setIdentityLayout(IdentityLayout layout) {
  m_layout = layout;
  // Makes the next Alternate identity start with the Service layout.
  m_nextCounterLayout = false;
}

QByteArray SimCommunicator::identityReply(IdentityLayout layout) const {
  const SimIdentity &id = m_identity;
  const int hours = keptHours(id.serviceHours);
  QByteArray r;
  // The tag and the low byte of the version come first, then pairs of a letter and a value. The
  // counter is sent in three bytes, low byte first. The resets are sent in two bytes, low first,
  // followed by the hour of the day and the day count.
  r.append(moduleInfo(m_module).identityTag).append(char(id.version & 0xFF));
  if (layout == IdentityLayout::Counter) {
    r.append('S').append(char(id.counter & 0xFF));
    r.append('T').append(char((id.counter >> 8) & 0xFF));
    r.append('U').append(char((id.counter >> 16) & 0xFF));
    r.append('H').append(char(hours % 24));
  } else {
    r.append('I').append(char(id.resets & 0xFF));
    r.append('J').append(char((id.resets >> 8) & 0xFF));
    r.append('H').append(char(hours % 24));
    r.append('D').append(char(hours / 24));
  }
  // The serial is sent high byte first; for example, 0x1234 becomes 'C', 0x12, 0x34.
  r.append('C').append(char((id.serial >> 8) & 0xFF)).append(char(id.serial & 0xFF));
  return r;
}

// ---------------------------------------------------------------- link side

void SimCommunicator::resetLink(qint64 nowUs) {
  const qint64 nowNs = nowUs * 1000;
  // A port on another clock: a drop already scheduled has happened by now.
  if (m_unplugNs >= 0 && nowNs < m_lastSeenNs)
    m_unplugNs = std::min(m_unplugNs, nowNs);
  // Drops queued output, a waiting receiver, an open reply and the Diriru session, and starts
  // every time cursor at now.
  m_out.clear();
  m_receiver = nullptr;
  m_replyOpen = false;
  m_diriru.leave();
  m_lastRxNs = -1;
  m_inFreeNs = m_outFreeNs = m_nowNs = nowNs;
  m_lastSeenNs = nowNs;
}

bool SimCommunicator::hostWrite(quint8 byte, qint64 nowUs) {
  if (isUnplugged(nowUs))
    return false;
  const qint64 nowNs = nowUs * 1000;
  m_lastSeenNs = std::max(m_lastSeenNs, nowNs);
  // With wire timing, each byte arrives one byte time after the later of now and the previous
  // arrival. So two bytes written at the same instant arrive one and two byte times later.
  const qint64 arrival = m_wireTiming ? std::max(nowNs, m_inFreeNs) + ByteTimeNs : nowNs;
  m_inFreeNs = arrival;
  // The write is accepted, but the module never hears the byte.
  if (m_unplugNs >= 0 && arrival >= m_unplugNs)
    return true; // still on the wire when the link dropped
  // The simulated clock never moves backward.
  m_nowNs = std::max(arrival, m_nowNs);
  receive(byte);
  return true;
}

QByteArray SimCommunicator::takeDue(qint64 nowUs) {
  const qint64 nowNs = nowUs * 1000;
  m_lastSeenNs = std::max(m_lastSeenNs, nowNs);
  QByteArray due;
  // Due times in the queue never decrease, so only the front has to be checked.
  while (!m_out.empty() && m_out.front().second <= nowNs) {
    due.append(char(m_out.front().first));
    m_out.pop_front();
  }
  return due;
}

qint64 SimCommunicator::nextDueUs() const {
  if (m_out.empty())
    return -1;
  // Rounds up, so that waiting until the returned microsecond always finds the byte due; for
  // example, 1500 ns gives 2 µs.
  return (m_out.front().second + 999) / 1000;
}

void SimCommunicator::replug() {
  m_unplugNs = -1;
}

// ---------------------------------------------------------------- commands

void SimCommunicator::setCommand(quint8 byte, std::function<void()> handler) {
  m_commands[byte] = std::move(handler);
}

void SimCommunicator::receive(quint8 byte) {
  // While the loader is active it takes every byte, and any command still waiting for a byte is
  // dropped.
  if (m_loader.active()) {
    // The loader keeps its own time-outs.
    m_receiver = nullptr;
    m_lastRxNs = m_nowNs;
    onLoaderByte(byte);
    return;
  }
  if (m_diriru.listening(m_nowNs / 1000)) {
    m_receiver = nullptr;
    m_lastRxNs = m_nowNs;
    sendDiriruReplies(m_diriru.receive(byte, m_nowNs / 1000));
    return;
  }
  // A command whose next byte is overdue is forgotten, as the device's own
  // receive time-out would.
  if (m_receiver && m_lastRxNs >= 0 && m_nowNs - m_lastRxNs > CommandTimeoutUs * 1000) {
    m_receiver = nullptr;
    m_frame.clear();
    m_replyOpen = false;
  }
  m_lastRxNs = m_nowNs;
  if (m_receiver) {
    // The receiver is moved out and cleared before it is called, so the handler can set the next
    // one through expectNext.
    Receiver r = std::move(m_receiver);
    m_receiver = nullptr;
    r(byte);
  } else {
    dispatch(byte);
  }
}

void SimCommunicator::dispatch(quint8 byte) {
  const auto it = m_commands.find(byte);
  // A byte with no command gets no reply at all.
  if (it != m_commands.end())
    it->second();
}

void SimCommunicator::onIdentity() {
  IdentityLayout layout = m_layout;
  if (layout == IdentityLayout::Alternate) {
    // After setIdentityLayout, Alternate answers Service, Counter, Service, and so on.
    layout = m_nextCounterLayout ? IdentityLayout::Counter : IdentityLayout::Service;
    m_nextCounterLayout = !m_nextCounterLayout;
  }
  beginReply(SimExchange::Identity);
  reply(identityReply(layout));
  endReply();
}

void SimCommunicator::onRead() {
  expectNext([this](quint8 b) {
    // Any byte other than 'P' is handled as a new command.
    if (b != 'P') {
      dispatch(b);
      return;
    }
    beginReply(SimExchange::Read);
    QByteArray data = block();
    const Element *check = checkElement(m_module);
    for (const SimFault &f : m_faults) {
      // first counts from 1. Faults later in the list overwrite earlier ones, and only those that
      // apply to a Read count.
      if (f.kind == SimFault::Kind::BadCheck && check && faultApplies(f))
        data[check->first - 1] = char(f.n);
    }
    reply(data);
    endReply();
  });
}

void SimCommunicator::onWrite() {
  expectNext([this](quint8 b) {
    if (b != 'P') {
      dispatch(b);
      return;
    }
    m_frame.clear();
    beginReply(SimExchange::Write);
    expectNext([this](quint8 fb) { onFrameByte(fb); });
  });
}

void SimCommunicator::onFrameByte(quint8 byte) {
  m_frame.append(char(byte));
  const int index = int(m_frame.size());
  for (const SimFault &f : m_faults) {
    // For example, error:3 acknowledges the first two frame bytes with 'D', answers the third with
    // 'E', ends the reply and forgets the frame.
    if (f.kind == SimFault::Kind::Error && f.n == index && faultApplies(f)) {
      reply('E');
      endReply();
      m_frame.clear();
      return;
    }
  }
  // Every byte before the last is acknowledged with 'D'. The last byte gets 'Z' only after the
  // memory has taken the frame.
  if (index < frameLength(m_module)) {
    reply('D');
    expectNext([this](quint8 fb) { onFrameByte(fb); });
    return;
  }
  setMemory(m_frame);
  // The frame also sets the kept service hours and resets (how the program clears them).
  if (const Element *e = heldPlace(m_module, HeldValue::ServiceHours))
    m_identity.serviceHours = heldNumberIn(*e, m_frame);
  if (const Element *e = heldPlace(m_module, HeldValue::Resets))
    m_identity.resets = heldNumberIn(*e, m_frame);
  m_lastFrame = m_frame;
  m_frame.clear();
  ++m_completedWrites;
  reply('Z');
  endReply();
  changed();
}

void SimCommunicator::onLoaderEntry(quint8 byte) {
  m_loader.setVersion(m_identity.version);
  m_loader.entryByte(byte, m_nowNs / 1000);
}

void SimCommunicator::onLoaderByte(quint8 byte) {
  const QList<SimLoader::Reply> replies = m_loader.receive(byte, m_nowNs / 1000);
  const qint64 arrival = m_nowNs;
  for (const SimLoader::Reply &r : replies) {
    // Each loader reply is delayed from the arrival of this byte, not from the previous reply. The
    // clock is put back afterwards.
    m_nowNs = arrival + r.delayUs * 1000;
    send(r.byte);
  }
  m_nowNs = arrival;
  if (m_loader.unplugged() && m_unplugNs < 0)
    m_unplugNs = std::max(m_outFreeNs, m_nowNs) + 1000;
}

void SimCommunicator::onDiriruEntry() {
  expectNext([this](quint8 digit) {
    bool entered = false;
    const QList<SimDiriru::Reply> replies = m_diriru.enter(digit, m_nowNs / 1000, &entered);
    // A byte after 'M' that the module does not accept as a Diriru entry is handled as a new
    // command.
    if (!entered) {
      dispatch(digit);
      return;
    }
    sendDiriruReplies(replies);
  });
}

// The module's requests go out as it says, each delayUs after the arrival
// of the byte being handled; the reply faults do not touch them.
void SimCommunicator::sendDiriruReplies(const QList<SimDiriru::Reply> &replies) {
  const qint64 arrival = m_nowNs;
  for (const SimDiriru::Reply &r : replies) {
    m_nowNs = arrival + r.delayUs * 1000;
    send(r.byte);
    // Gives the byte queued before this one the same due time, so both become due together.
    if (r.withPrevious && m_out.size() >= 2)
      m_out[m_out.size() - 2].second = m_out.back().second;
  }
  m_nowNs = arrival;
}

void SimCommunicator::changed() {
  if (m_changed)
    m_changed();
}

// ---------------------------------------------------------------- replies

bool SimCommunicator::faultApplies(const SimFault &f) const {
  // A fault with no '@' applies to every exchange. The exchange is the one named by the latest
  // beginReply.
  return f.on == SimExchange::Any || f.on == m_exchange;
}

void SimCommunicator::beginReply(SimExchange exchange) {
  m_exchange = exchange;
  m_replyIndex = 0;
  m_replyOpen = true;
}

void SimCommunicator::reply(const QByteArray &bytes) {
  for (char c : bytes)
    reply(quint8(c));
}

void SimCommunicator::reply(quint8 byte) {
  // Reply bytes are counted from 1 within each reply; in a write, byte N is the answer to frame
  // byte N.
  const int index = ++m_replyIndex;
  bool suppress = false;
  bool twice = false;
  bool unplug = false;
  for (const SimFault &f : m_faults) {
    if (!faultApplies(f))
      continue;
    switch (f.kind) {
    case SimFault::Kind::Silent:
      suppress = true;
      break;
    case SimFault::Kind::Cut:
      // For example, cut:2 on a 5-byte reply sends only the first 2 bytes. Silent suppresses them
      // all.
      suppress = suppress || index > f.n;
      break;
    case SimFault::Kind::Drop:
      suppress = suppress || index == f.n;
      break;
    case SimFault::Kind::Corrupt:
      if (index == f.n)
        byte = quint8(~byte);
      break;
    case SimFault::Kind::Duplicate:
      twice = twice || index == f.n;
      break;
    case SimFault::Kind::Unplug:
      unplug = unplug || index == f.n;
      break;
    default:
      break;
    }
  }
  // A dropped or cut byte is not duplicated either.
  if (!suppress) {
    send(byte);
    if (twice)
      send(byte);
  }
  if (unplug && m_unplugNs < 0) {
    // Just after the byte is out, so the program still gets it.
    m_unplugNs = std::max(m_outFreeNs, m_nowNs) + 1000;
  }
}

void SimCommunicator::endReply() {
  // Extra bytes follow only a reply that is still open, so a reply closed by resetLink or by a
  // timeout gets none, and a second endReply adds nothing.
  if (!m_replyOpen)
    return;
  m_replyOpen = false;
  for (const SimFault &f : m_faults) {
    if (f.kind == SimFault::Kind::Extra && faultApplies(f)) {
      for (int i = 0; i < f.n; ++i)
        send(0);
    }
  }
}

void SimCommunicator::send(quint8 byte) {
  // Whatever is sent after the drop was decided is lost, even when it would
  // leave at the same instant.
  if (m_unplugNs >= 0)
    return;
  // Bytes queue back to back: each starts at the later of now and the moment the line is free.
  // Without wire timing, it is due at once.
  const qint64 start = std::max(m_nowNs, m_outFreeNs);
  const qint64 due = m_wireTiming ? start + ByteTimeNs : start;
  m_outFreeNs = due;
  m_out.emplace_back(byte, due);
}

// ---------------------------------------------------------------- kept state

QByteArray SimCommunicator::saveState() const {
  QByteArray s;
  // Text lines of key=value, with the memory as hex.
  s += "module=" + moduleName(m_module).toLatin1() + "\n";
  s += "resets=" + QByteArray::number(m_identity.resets) + "\n";
  s += "hours=" + QByteArray::number(m_identity.serviceHours) + "\n";
  s += "memory=" + m_memory.toHex() + "\n";
  return s;
}

bool SimCommunicator::restoreState(const QByteArray &state) {
  QByteArray module, memory;
  // -1 marks a number that is missing. Unknown keys and lines without '=' are ignored.
  int resets = -1, hours = -1;
  for (const QByteArray &line : state.split('\n')) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
      continue;
    const QByteArray key = line.left(eq).trimmed();
    const QByteArray value = line.mid(eq + 1).trimmed();
    bool ok = true;
    if (key == "module")
      module = value;
    else if (key == "resets")
      resets = value.toInt(&ok);
    else if (key == "hours")
      hours = value.toInt(&ok);
    else if (key == "memory")
      memory = QByteArray::fromHex(value);
    // Any number that does not parse rejects the whole state before anything is changed.
    if (!ok)
      return false;
  }
  // The module must match and the memory must be exactly as long as the current one. Otherwise
  // nothing is restored.
  if (moduleFromName(QString::fromLatin1(module)) != m_module || memory.size() != m_memory.size() ||
      resets < 0 || resets > 0xFFFF || hours < 0)
    return false;
  m_memory = memory;
  m_identity.resets = resets;
  m_identity.serviceHours = hours;
  return true;
}

} // namespace tolmaset::sim
