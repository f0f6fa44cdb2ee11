#pragma once
// Every caption, hint and list of the windows is bound to its language
// text once, when the control is made; loading a language file re-applies
// all bindings, so no control is forgotten when the texts change.

#include "texts/LanguageTable.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

namespace tolmaset {

class TextBinder {
public:
  using Apply = std::function<void(const QString &)>;

  TextBinder() = default;
  const LanguageTable &table() const { return m_table; }
  LanguageTable &table() { return m_table; }
  QString text(const QString &section, int key) const { return m_table.text(section, key); }
  QString text(TextKey k) const { return m_table.text(k); }
  QString message(int key) const { return m_table.message(key); }

  // Applies the text now and again on every applyAll() while owner lives.
  void bind(QObject *owner, const QString &section, int key, Apply apply);
  void bind(QObject *owner, TextKey k, Apply apply);
  // Bindings that compose several texts: called with no argument.
  void bindComposed(QObject *owner, std::function<void()> apply);

  void applyAll();

private:
  struct Binding {
    QPointer<QObject> owner;
    QString section;
    int key = 0;
    Apply apply;
    std::function<void()> composed;
  };
  void run(const Binding &b);
  LanguageTable m_table;
  QList<Binding> m_bindings;
};

} // namespace tolmaset
