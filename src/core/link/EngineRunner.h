#pragma once
// Steps an engine in real time on the thread's event loop: once whenever
// the engine's port reports received bytes, and once at the engine's next
// deadline through a precise single-shot timer. No timer runs while the
// engine waits for nothing, so an idle program uses no CPU.

#include <QObject>
#include <QTimer>

namespace tolmaset {

class Clock;
class Engine;

class EngineRunner : public QObject {
  Q_OBJECT
public:
  EngineRunner(Engine &engine, const Clock &clock, QObject *parent = nullptr);
  ~EngineRunner() override;

  // Attaches to the engine's port and steps once. stop() detaches, so
  // another engine can drive the same port meanwhile.
  void start();
  void stop();
  bool isRunning() const { return m_running; }

  // Steps now (also safe from inside a step: the step is then repeated).
  void stepNow();

private:
  void schedule();
  Engine &m_engine;
  const Clock &m_clock;
  QTimer m_timer;
  bool m_running = false;
  bool m_inStep = false;
  bool m_again = false;
};

} // namespace tolmaset
