/*
 * Drives an Engine on the event loop: start hooks the port's data-ready handler and the engine's
 * wake handler to stepNow, and stop removes both. stepNow steps, repeating while a step asked for
 * another, then arms one precise single-shot timer for the engine's next deadline.
 */
#include "link/EngineRunner.h"

#include "link/BytePort.h"
#include "link/Clock.h"
#include "link/Engine.h"

namespace tolmaset {

EngineRunner::EngineRunner(Engine &engine, const Clock &clock, QObject *parent)
    : QObject(parent), m_engine(engine), m_clock(clock) {
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &EngineRunner::stepNow);
}

EngineRunner::~EngineRunner() {
  stop();
}

void EngineRunner::start() {
  m_running = true;
  if (BytePort *p = m_engine.port())
    p->setDataReadyHandler([this] { stepNow(); });
  m_engine.setWakeHandler([this] { stepNow(); });
  stepNow();
}

void EngineRunner::stop() {
  if (!m_running)
    return;
  m_running = false;
  m_timer.stop();
  if (BytePort *p = m_engine.port())
    p->setDataReadyHandler({});
  m_engine.setWakeHandler({});
}

void EngineRunner::stepNow() {
  if (!m_running)
    return;
  if (m_inStep) {
    // A handler fired by the running step only sets a flag; the loop below steps again instead of
    // nesting.
    m_again = true; // a notification from inside the step: run it again
    return;
  }
  m_inStep = true;
  do {
    m_again = false;
    m_engine.step();
  } while (m_again && m_running);
  m_inStep = false;
  schedule();
}

void EngineRunner::schedule() {
  if (!m_running)
    return;
  const qint64 deadline = m_engine.nextDeadlineUs();
  // -1 means only received bytes can wake the engine.
  if (deadline < 0) {
    m_timer.stop(); // waiting for bytes only: no timer while idle
    return;
  }
  const qint64 waitUs = deadline - m_clock.nowUs();
  // Rounds up so the timer never fires before the deadline: 1500 µs gives 2 ms; a deadline already
  // past gives 0.
  const int ms = waitUs <= 0 ? 0 : int((waitUs + 999) / 1000);
  m_timer.start(ms);
}

} // namespace tolmaset
