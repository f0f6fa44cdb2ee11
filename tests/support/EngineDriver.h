#pragma once
// Steps an engine in virtual time: the clock jumps straight to the next
// thing that can happen (the engine's deadline or the port's next received
// byte), so an exchange that takes seconds on a wire runs in microseconds
// and the same way every time.

#include "link/Clock.h"
#include "link/Engine.h"

#include <functional>

namespace tolmaset::test {

class EngineDriver {
public:
  EngineDriver(Engine &engine, VirtualClock &clock) : m_engine(engine), m_clock(clock) {}

  // Steps until done() is true (checked after every step) or the virtual
  // time passes limitUs from now. Returns done(). Stops early, false, when
  // nothing more can happen.
  bool runUntil(const std::function<bool()> &done, qint64 limitUs = 60'000'000);
  // Steps for the given virtual time.
  void runFor(qint64 us);

  qint64 nowUs() const { return m_clock.nowUs(); }
  int steps() const { return m_steps; }

private:
  bool advance(qint64 endUs); // one move; false when nothing is due before endUs
  Engine &m_engine;
  VirtualClock &m_clock;
  int m_steps = 0;
};

} // namespace tolmaset::test
