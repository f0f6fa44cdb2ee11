/*
 * Turns loader fault text into SimLoaderFaults, runs the loader's byte protocol, and puts that
 * model behind a BytePort. SimLoader::entryByte is fed while the loader is off: "F" arms the next
 * "x", and "x" starts a handshake in which "w" is answered "Y". After that, receive collects
 * 10-byte frames, appends each finished frame to the flash, and returns the reply bytes with their
 * delays. SimLoaderPort::WriteByte stamps each byte with an arrival time and routes it to
 * entryByte or receive. It queues the replies with due times, and collect later moves the due
 * replies into the read buffer.
 */
#include "sim/SimLoader.h"

#include <QTimer>
#include <algorithm>

namespace tolmaset::sim {

// Only a bare "silent" needs no number; everything else must be "name:N" with N >= 0.
// Frame-numbered kinds also need N > 0, so "p:0" is reported as an unknown fault.
bool parseLoaderFault(QStringView text, SimLoaderFaults &faults, QString *error) {
  const QStringView t = text.trimmed();
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  if (t.compare(QLatin1String("silent"), Qt::CaseInsensitive) == 0) {
    faults.silent = true;
    return true;
  }
  const qsizetype colon = t.indexOf(u':');
  if (colon < 0)
    return fail(QStringLiteral("unknown loader fault '%1'").arg(t));
  const QStringView name = t.left(colon);
  bool ok = false;
  const int n = t.mid(colon + 1).toInt(&ok);
  if (!ok || n < 0)
    return fail(QStringLiteral("loader fault '%1' needs a number").arg(t));
  auto is = [&](const char *s) { return name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
  if (is("silent"))
    faults.silentAfterBytes = n;
  else if (is("error"))
    faults.errorAfterFrame = n;
  else if (is("p") && n > 0)
    faults.restartEvery = n;
  else if (is("k") && n > 0)
    faults.kickFrame = n;
  else if (is("drop") && n > 0)
    faults.dropTenthFrame = n;
  else if (is("dropk") && n > 0)
    faults.dropKFrame = n;
  else if (is("pk") && n > 0)
    faults.pAtTenthFrame = n;
  else if (is("delay"))
    faults.flashDelayMs = n;
  else if (is("unplug") && n > 0)
    faults.unplugAfterBytes = n;
  else
    return fail(QStringLiteral("unknown loader fault '%1'").arg(t));
  return true;
}

QString loaderFaultSyntaxHelp() {
  return QStringLiteral("silent      enters the loader but never answers\n"
                        "silent:N    answers N bytes, then nothing\n"
                        "error:N     \"E\" after frame N\n"
                        "p:N         \"P\" (send again) in every Nth frame\n"
                        "k:N         \"K\" after byte 4 of frame N\n"
                        "drop:N      the tenth byte of frame N is lost once\n"
                        "dropk:N     the \"K\" of frame N is lost once\n"
                        "pk:N        \"P\" instead of the \"K\" of frame N once\n"
                        "delay:MS    each frame takes MS ms to flash\n"
                        "unplug:N    the link drops after N bytes to the loader\n");
}

SimLoader::SimLoader(SimLoaderFaults faults, int version) : m_faults(faults), m_version(version) {}

void SimLoader::clearFlash() {
  m_flash.clear();
  m_finished = false;
}

bool SimLoader::entryByte(quint8 byte, qint64 arrivalUs) {
  if (byte == 'F') {
    m_prefixArmed = true;
    m_prefixAtUs = arrivalUs;
    return true;
  }
  if (byte != 'x')
    return false;
  // The arm is spent by any "x". With F at 0 us and x at 500000 us, the gap exceeds ResyncUs
  // (400000), so version 38 refuses the "x".
  const bool armed = m_prefixArmed && arrivalUs - m_prefixAtUs <= ResyncUs;
  m_prefixArmed = false;
  if (m_version >= 38 && !armed)
    return false; // newer firmware enters its loader only after "F"
  m_state = State::Handshake;
  m_frame.clear();
  m_frameNo = 1;
  m_received = 0;
  m_kicked = false;
  m_tenthFaulted = false;
  m_lastUs = arrivalUs;
  ++m_entries;
  return true;
}

QList<SimLoader::Reply> SimLoader::receive(quint8 byte, qint64 arrivalUs) {
  QList<Reply> out;
  if (m_state == State::Off || m_unplugged)
    return out;
  // The count is checked before this byte adds to it, so with unplug:3 the loader handles three
  // bytes and the fourth drops the link.
  if (m_faults.unplugAfterBytes > 0 && m_received >= m_faults.unplugAfterBytes) {
    m_unplugged = true;
    m_state = State::Off;
    return out;
  }
  // Only the partial frame is thrown away; m_frameNo stays the same, so the resent frame keeps its
  // number and its faults.
  if (m_lastUs >= 0 && arrivalUs - m_lastUs > ResyncUs)
    m_frame.clear(); // the program gave up on this frame and starts it again
  // The lost tenth byte returns before m_received and m_lastUs are updated, so the loader behaves
  // as if it never arrived.
  if (m_state == State::Frames && m_frame.size() == 9 && m_faults.dropTenthFrame == m_frameNo &&
      !m_tenthFaulted) {
    m_tenthFaulted = true; // never arrived
    return out;
  }
  ++m_received;
  m_lastUs = arrivalUs;
  // Silent bytes still count, but state never advances, so a loader silent from the start stays in
  // the handshake.
  if (m_faults.silent || (m_faults.silentAfterBytes >= 0 && m_received > m_faults.silentAfterBytes))
    return out;

  if (m_state == State::Handshake) {
    if (byte == 'w') {
      out.append({'Y', 0});
      m_state = State::Frames;
    }
    return out;
  }

  // This fires on the first byte of frame N+1, so error:2 takes frames 1 and 2 and turns the
  // loader off.
  if (m_faults.errorAfterFrame >= 0 && m_frameNo > m_faults.errorAfterFrame) {
    out.append({'E', 0});
    m_state = State::Off;
    return out;
  }
  m_frame.append(char(byte));
  const int index = int(m_frame.size());
  if (index < 10) {
    // The "P" check at byte 5 comes before the "K" check at byte 4, and both share m_kicked. Once
    // either one has fired in a frame, neither fires again until that frame lands. For example,
    // p:3 hits frames 3, 6, 9 and so on.
    if (m_faults.restartEvery > 0 && index == 5 && m_frameNo % m_faults.restartEvery == 0 && !m_kicked) {
      m_kicked = true; // once per frame, or the frame could never land
      m_frame.clear();
      out.append({'P', 0});
    } else if (m_faults.kickFrame == m_frameNo && index == 4 && !m_kicked) {
      m_kicked = true;
      m_frame.clear();
      out.append({'K', 0});
    } else {
      out.append({'O', 0});
    }
    return out;
  }
  // drop, pk and dropk share m_tenthFaulted, so only the first of them to fire in one loader entry
  // happens; entryByte resets it.
  if (m_faults.pAtTenthFrame == m_frameNo && !m_tenthFaulted) {
    m_tenthFaulted = true;
    m_frame.clear();
    out.append({'P', 0});
    return out;
  }
  m_flash.append(m_frame);
  // The end frame is appended to the flash before this test, so it counts in framesWritten.
  const bool isEnd = quint8(m_frame.at(0)) == 0x55 &&
                     std::all_of(m_frame.begin() + 1, m_frame.end(), [](char c) { return quint8(c) == 0xFF; });
  m_frame.clear();
  ++m_frameNo;
  m_kicked = false;
  if (isEnd) {
    out.append({'Z', 0});
    m_state = State::Off;
    m_finished = true;
    if (onFinished)
      onFinished();
    return out;
  }
  // m_frameNo has already been advanced here, so m_frameNo - 1 is the frame just written.
  if (m_faults.dropKFrame == m_frameNo - 1 && !m_tenthFaulted) {
    m_tenthFaulted = true;
    return out;
  }
  out.append({'K', qint64(m_faults.flashDelayMs) * 1000});
  return out;
}

// ---------------------------------------------------------------- port

SimLoaderPort::SimLoaderPort(SimLoader &loader, Clock &clock, bool wireTiming, bool realTime)
    : m_loader(loader), m_clock(clock), m_wire(wireTiming), m_realTime(realTime),
      m_context(realTime ? std::make_unique<QObject>() : nullptr) {}

SimLoaderPort::~SimLoaderPort() = default;

void SimLoaderPort::open() {
  if (m_loader.unplugged())
    throw TFT232Exception(QStringLiteral("Device DUZad can not open"));
  m_open = true;
  m_out.clear();
  m_rx.clear();
  // Both directions of the wire start free at the moment of opening, so the first byte is not
  // delayed by earlier traffic.
  m_inFreeNs = m_outFreeNs = m_clock.nowUs() * 1000;
}

bool SimLoaderPort::WriteByte(quint8 byte) {
  if (!m_open || m_loader.unplugged())
    return false;
  const qint64 nowNs = m_clock.nowUs() * 1000;
  // With wire timing, a byte starts once the previous input byte has finished and then takes
  // WireByteNs. Its arrival is rounded up to whole microseconds for the loader.
  const qint64 arrival = m_wire ? std::max(nowNs, m_inFreeNs) + WireByteNs : nowNs;
  m_inFreeNs = arrival;
  ++m_written;
  const qint64 arrivalUs = (arrival + 999) / 1000;
  QList<SimLoader::Reply> replies;
  if (m_loader.active())
    replies = m_loader.receive(byte, arrivalUs);
  else
    m_loader.entryByte(byte, arrivalUs);
  for (const SimLoader::Reply &r : replies) {
    // Replies are serialised: each one starts after its own delay and after the previous output
    // byte is due.
    const qint64 start = std::max(arrival + r.delayUs * 1000, m_outFreeNs);
    const qint64 due = m_wire ? start + WireByteNs : start;
    m_outFreeNs = due;
    m_out.emplace_back(r.byte, due);
    if (m_realTime) {
      // The wait is rounded up to whole milliseconds, so the timer never fires before the byte is
      // due.
      const qint64 waitMs = std::max<qint64>(0, (due / 1000 - m_clock.nowUs() + 999) / 1000);
      QTimer::singleShot(int(waitMs), Qt::PreciseTimer, m_context.get(), [this] { poll(); });
    }
  }
  return true;
}

void SimLoaderPort::collect() {
  const qint64 nowNs = m_clock.nowUs() * 1000;
  // Replies are due in queue order because m_outFreeNs only grows, so collection stops at the
  // first byte that is not yet due.
  while (!m_out.empty() && m_out.front().second <= nowNs) {
    m_rx.append(char(m_out.front().first));
    m_out.pop_front();
  }
}

bool SimLoaderPort::ReadByte(quint8 &out) {
  collect();
  if (!m_open || m_rx.isEmpty())
    return false;
  out = quint8(m_rx.at(0));
  m_rx.remove(0, 1);
  return true;
}

int SimLoaderPort::RxCount() {
  collect();
  return m_open ? int(m_rx.size()) : 0;
}

qint64 SimLoaderPort::nextEventUs() const {
  if (m_out.empty())
    return -1;
  return (m_out.front().second + 999) / 1000;
}

void SimLoaderPort::poll() {
  const qsizetype before = m_rx.size();
  collect();
  // Data-ready is signalled only when this poll has actually delivered bytes.
  if (m_rx.size() != before)
    notifyDataReady();
}

} // namespace tolmaset::sim
