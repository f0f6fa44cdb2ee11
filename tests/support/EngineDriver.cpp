/*
 * Moves a VirtualClock straight to whichever comes first, the engine's next deadline or the port's
 * next received byte, polls the port so those bytes are in, then steps the engine; runUntil and
 * runFor repeat that move at most five million times.
 */
#include "support/EngineDriver.h"

#include "link/BytePort.h"

namespace tolmaset::test {

bool EngineDriver::advance(qint64 endUs) {
  qint64 next = m_engine.nextDeadlineUs();
  if (BytePort *p = m_engine.port()) {
    const qint64 rx = p->nextEventUs();
    if (rx >= 0 && (next < 0 || rx < next))
      next = rx;
  }
  if (next < 0 || next > endUs)
    return false;
  m_clock.advanceToUs(next);
  if (BytePort *p = m_engine.port())
    p->poll();
  m_engine.step();
  ++m_steps;
  return true;
}

bool EngineDriver::runUntil(const std::function<bool()> &done, qint64 limitUs) {
  const qint64 end = m_clock.nowUs() + limitUs;
  m_engine.step();
  ++m_steps;
  for (int guard = 0; guard < 5'000'000; ++guard) {
    if (done())
      return true;
    if (!advance(end)) {
      return done();
    }
  }
  return done();
}

void EngineDriver::runFor(qint64 us) {
  const qint64 end = m_clock.nowUs() + us;
  m_engine.step();
  ++m_steps;
  for (int guard = 0; guard < 5'000'000; ++guard)
    if (!advance(end))
      break;
  // Ends exactly at the requested time even when nothing was due, then polls and steps once more.
  m_clock.advanceToUs(end);
  if (BytePort *p = m_engine.port())
    p->poll();
  m_engine.step();
}

} // namespace tolmaset::test
