#pragma once
// Time source of every engine. Engines never sleep: a pause is a deadline
// that later steps wait out. Tests drive a VirtualClock.

#include <QElapsedTimer>
#include <QtGlobal>

namespace tolmaset {

class Clock {
public:
  virtual ~Clock() = default;
  virtual qint64 nowUs() const = 0; // monotonic microseconds
  qint64 nowMs() const { return nowUs() / 1000; }
};

class SteadyClock final : public Clock {
public:
  SteadyClock() { m_t.start(); }
  qint64 nowUs() const override { return m_t.nsecsElapsed() / 1000; }
private:
  QElapsedTimer m_t;
};

class VirtualClock final : public Clock {
public:
  qint64 nowUs() const override { return m_now; }
  void advanceUs(qint64 us) { m_now += us; }
  void advanceToUs(qint64 t) { if (t > m_now) m_now = t; }
private:
  qint64 m_now = 0;
};

} // namespace tolmaset
