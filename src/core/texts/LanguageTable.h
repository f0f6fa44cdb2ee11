#pragma once
// Every user-visible text, addressed by section and decimal key, with a
// built-in English default. Loading a .lng file replaces the texts it
// holds; missing sections and keys keep their defaults.

#include "params/Catalogue.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tolmaset {

class LanguageTable {
public:
  LanguageTable(); // built-in English texts

  // The stored text, composition applied (Message 50 and 52 framed as
  // "      - " + text + " -"). Unknown keys give an empty text.
  QString text(const QString &section, int key) const;
  QString text(TextKey k) const {
    return k.isValid() ? text(QString::fromLatin1(k.section), k.key) : QString();
  }
  QString message(int key) const { return text(QStringLiteral("Message"), key); }
  // A unit word as shown after a value: the label "Hrs" (Main 3) is
  // written "hrs" where it is a unit.
  static QString asUnit(TextKey k, const QString &word) {
    return k.isValid() && k.key == 3 && qstrcmp(k.section, "Main") == 0 ? word.toLower() : word;
  }

  // Reads a language file over the current texts (every section and key
  // the program uses; others are ignored). Returns false when the file
  // cannot be read, and then nothing changes.
  bool load(const QString &path);

  // Sections in the order they are read, and the keys in use of one.
  static QStringList sections();
  QList<int> keys(const QString &section) const;

  // A complete language file with the current texts (INI, CR LF, legacy
  // code page, or UTF-8 with a byte-order mark when a text needs it): what
  // packaging/English.lng holds for the defaults.
  QByteArray toLngFile() const;

  static const LanguageTable &english();

private:
  QHash<QString, QHash<int, QString>> m_texts; // raw texts as read
};

} // namespace tolmaset
