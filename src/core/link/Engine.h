#pragma once
// The engine model every device conversation follows: a plain object that
// keeps its state, reads time from an injected Clock, talks through a
// BytePort and advances only when stepped. A pause is a deadline that a
// later step waits out; nothing sleeps, spins or runs a nested event loop.
//
// Who steps an engine:
//   - EngineRunner (GUI, CLI): a single-shot timer to nextDeadlineUs() and
//     the port's data-ready notification;
//   - tests: a virtual-time driver that advances a VirtualClock to the
//     earlier of nextDeadlineUs() and port()->nextEventUs(), polls the port
//     and steps.

#include "link/Clock.h"

#include <QtGlobal>
#include <deque>
#include <functional>
#include <vector>

namespace tolmaset {

class BytePort;

class Engine {
public:
  virtual ~Engine() = default;

  // Does everything that is due now: reacts to received bytes, runs
  // actions whose pauses are over. Never blocks.
  virtual void step() = 0;
  // Clock time (Clock::nowUs) of the next deadline the engine waits for,
  // or -1 when it only waits for received bytes (or for nothing).
  virtual qint64 nextDeadlineUs() const = 0;
  // The port whose received bytes wake the engine; may be nullptr.
  virtual BytePort *port() const = 0;

  // Set by the runner: called when something outside a step (a command
  // from the user) changed what the engine waits for.
  void setWakeHandler(std::function<void()> h) { m_wake = std::move(h); }

protected:
  void requestStep() {
    if (m_wake)
      m_wake();
  }

private:
  std::function<void()> m_wake;
};

// A queue of actions and pauses: a procedure written as "do this, pause
// 5 ms, do that" becomes then(...), wait(5000), then(...). Items added while
// an action runs go right after that action, before what was queued
// behind it, so an action can run a sub-procedure in place.
class StepQueue {
public:
  explicit StepQueue(const Clock &clock) : m_clock(clock) {}

  void then(std::function<void()> action);
  void wait(qint64 us);        // a pause that starts when it is reached
  void waitUntil(qint64 atUs); // no earlier than the given clock time
  // Until ready() holds, looked at on every step and at least every pollUs.
  void waitFor(std::function<bool()> ready, qint64 pollUs);

  // Runs due items in order. Returns true when the queue is empty, false
  // while a pause is still running.
  bool run();
  bool idle() const { return m_items.empty() && m_staged.empty(); }
  // Deadline of the running pause, -1 when idle.
  qint64 deadlineUs() const;
  void clear();

private:
  struct Item {
    std::function<void()> action; // empty for a pause
    qint64 pauseUs = 0;           // relative pause, when absUs < 0
    qint64 absUs = -1;            // absolute deadline once known
    std::function<bool()> ready;  // a pause that lasts until this holds
  };
  void add(Item item);
  const Clock &m_clock;
  std::deque<Item> m_items;
  std::deque<Item> m_staged; // added by the running action
  bool m_inAction = false;
};

// Commands the shells give while an engine steps wait until the step is
// over, and what an engine reports reaches the shells only after the step
// that found it, so no callback runs in the middle of the engine's work.
class StepMailbox {
public:
  bool inStep() const { return m_inStep; }
  void beginStep() { m_inStep = true; }
  // Runs the commands that waited, then delivers.
  void endStep();
  // Keeps the command for the end of the step; false outside a step.
  bool defer(std::function<void()> command);
  void post(std::function<void()> callback);
  // The posted callbacks, unless a step runs.
  void deliver();

private:
  bool m_inStep = false;
  std::vector<std::function<void()>> m_deferred;
  std::vector<std::function<void()>> m_posted;
};

} // namespace tolmaset
