/*
 * Keeps a list of bindings from a control to a text setter. Each binding runs once when it is
 * made, and again on every applyAll() while its owner lives.
 */
#include "gui/TextBinder.h"

namespace tolmaset {

void TextBinder::bind(QObject *owner, const QString &section, int key, Apply apply) {
  Binding b{owner, section, key, std::move(apply), {}};
  run(b);
  m_bindings.append(std::move(b));
}

void TextBinder::bind(QObject *owner, TextKey k, Apply apply) {
  // An invalid key binds nothing, so the control keeps its text and applyAll() never touches it.
  if (!k.isValid())
    return;
  bind(owner, QString::fromLatin1(k.section), k.key, std::move(apply));
}

void TextBinder::bindComposed(QObject *owner, std::function<void()> apply) {
  Binding b{owner, {}, 0, {}, std::move(apply)};
  run(b);
  m_bindings.append(std::move(b));
}

void TextBinder::run(const Binding &b) {
  if (b.composed)
    b.composed();
  else if (b.apply)
    b.apply(m_table.text(b.section, b.key));
}

void TextBinder::applyAll() {
  // Drop bindings of destroyed controls first; a binding may add others.
  m_bindings.removeIf([](const Binding &b) { return b.owner.isNull(); });
  // Looping over a copy keeps the loop valid when a binding appends to m_bindings. Bindings added
  // that way already ran when made, and they run again on the next applyAll().
  const QList<Binding> current = m_bindings;
  for (const Binding &b : current)
    if (!b.owner.isNull())
      run(b);
}

} // namespace tolmaset
