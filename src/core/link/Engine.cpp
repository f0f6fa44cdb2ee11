/*
 * Runs engine procedures as queues of actions and pauses, and holds back shell commands and
 * reports until a step ends. StepQueue::run works through items from the front until it meets a
 * pause that is not over. Items added while an action runs are staged, then put ahead of
 * everything still queued, so an action can run a sub-procedure in place. StepMailbox keeps
 * deferred commands and posted callbacks between beginStep and endStep; endStep runs the commands,
 * then delivers the callbacks.
 */
#include "link/Engine.h"

namespace tolmaset {

void StepQueue::add(Item item) {
  // Adding to m_items here would put the new item behind the rest of the procedure, not right
  // after the running action.
  if (m_inAction)
    m_staged.push_back(std::move(item));
  else
    m_items.push_back(std::move(item));
}

void StepQueue::then(std::function<void()> action) {
  add(Item{std::move(action), 0, -1, {}});
}

void StepQueue::wait(qint64 us) {
  add(Item{{}, us < 0 ? 0 : us, -1, {}});
}

void StepQueue::waitUntil(qint64 atUs) {
  add(Item{{}, 0, atUs < 0 ? 0 : atUs, {}});
}

void StepQueue::waitFor(std::function<bool()> ready, qint64 pollUs) {
  add(Item{{}, pollUs < 0 ? 0 : pollUs, -1, std::move(ready)});
}

bool StepQueue::run() {
  while (!m_items.empty()) {
    Item &front = m_items.front();
    if (!front.action) {
      const qint64 now = m_clock.nowUs();
      if (front.ready) {
        if (!front.ready()) {
          // For waitFor, absUs only tells deadlineUs when to look again; ready() alone ends the
          // pause.
          front.absUs = now + front.pauseUs; // look again then at the latest
          return false;
        }
        m_items.pop_front();
        continue;
      }
      // A relative pause gets its deadline when first reached: wait(5000) reached at 1000 ends at
      // 6000.
      if (front.absUs < 0)
        front.absUs = now + front.pauseUs;
      if (now < front.absUs)
        return false;
      m_items.pop_front();
      continue;
    }
    // Moved out and popped before it runs, because the reference to the front item is no longer
    // valid after pop_front.
    std::function<void()> action = std::move(front.action);
    m_items.pop_front();
    m_inAction = true;
    action();
    m_inAction = false;
    // Staged items go to the front in their own order, before the items queued earlier.
    m_items.insert(m_items.begin(), std::make_move_iterator(m_staged.begin()),
                   std::make_move_iterator(m_staged.end()));
    m_staged.clear();
  }
  return true;
}

qint64 StepQueue::deadlineUs() const {
  if (m_items.empty())
    return m_staged.empty() ? -1 : m_clock.nowUs();
  const Item &front = m_items.front();
  // A waitFor not yet looked at is checked on the next step, so its deadline is now.
  if (front.action || (front.ready && front.absUs < 0))
    return m_clock.nowUs();
  return front.absUs >= 0 ? front.absUs : m_clock.nowUs() + front.pauseUs;
}

void StepQueue::clear() {
  m_items.clear();
  m_staged.clear();
}

void StepMailbox::endStep() {
  m_inStep = false;
  std::vector<std::function<void()>> commands;
  // The swap empties m_deferred before the commands run; with m_inStep already false, they act at
  // once instead of deferring again.
  commands.swap(m_deferred);
  for (auto &c : commands)
    c();
  deliver();
}

bool StepMailbox::defer(std::function<void()> command) {
  if (!m_inStep)
    return false;
  m_deferred.push_back(std::move(command));
  return true;
}

void StepMailbox::post(std::function<void()> callback) {
  m_posted.push_back(std::move(callback));
}

void StepMailbox::deliver() {
  if (m_inStep)
    return;
  // Loops because a callback may post more; all of them are delivered before it returns.
  while (!m_posted.empty()) {
    std::vector<std::function<void()>> due;
    due.swap(m_posted);
    for (auto &c : due)
      c();
  }
}

} // namespace tolmaset
