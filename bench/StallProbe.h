// Longest stall of the calling thread's event loop: a precise 1 ms timer
// notes the largest gap between two of its firings. A gap well over 1 ms is
// time the loop spent in other work (painting, filling a text, a blocking
// call) during which the window could not answer its user.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tolmaset::bench {

class StallProbe : public QObject {
public:
  explicit StallProbe(QObject *parent = nullptr) : QObject(parent) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { note(); });
  }

  void start() {
    m_longestNs = 0;
    m_clock.start();
    m_last = 0;
    m_timer.start();
  }
  void stop() { m_timer.stop(); }
  // Forgets what was seen so far, e.g. after start-up work not being measured.
  void reset() {
    m_longestNs = 0;
    m_last = m_clock.nsecsElapsed();
  }
  double longestMs() const { return double(m_longestNs) / 1e6; }

private:
  void note() {
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = qMax(m_longestNs, now - m_last);
    m_last = now;
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0;
  qint64 m_longestNs = 0;
};

} // namespace tolmaset::bench
