/*
 * Holds every text as section, then key, then string. Construction seeds an empty string for each
 * key in use and then lays the defaults over them. setDefault writes only keys that were seeded,
 * so defaults for keys not in use are dropped. Among the default sources, later ones win:
 * catalogue captions, then page titles, value texts and finally defaultTexts. load parses a file
 * with parseLng, which keeps only known sections and keys in use, and merges the result over the
 * current texts. toLngFile writes the same sections and keys in load order, with each value passed
 * through ini::written.
 */
#include "texts/LanguageTable.h"

#include "texts/CodePage.h"
#include "texts/IniText.h"
#include "texts/LanguageDefaults.h"

#include <QFile>
#include <QSet>

namespace tolmaset {

namespace {

const QString kMessage = QStringLiteral("Message");

// Canonical section name for a name as written in a file (INI section
// names are matched without regard to case); empty when not in use.
QString canonicalSection(const QString &name) {
  // Maps a spelling such as "message" to the defined "Message", because the QHash lookups in
  // m_texts compare case-sensitively.
  for (const auto &s : lang::sectionDefs())
    if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
      return QString::fromLatin1(s.name);
  return {};
}

const lang::SectionDef *sectionDef(const QString &section) {
  for (const auto &s : lang::sectionDefs())
    if (section == QLatin1String(s.name))
      return &s;
  return nullptr;
}

bool keyInUse(const lang::SectionDef &s, int key) {
  for (const auto &[from, to] : s.keyRanges)
    if (key >= from && key <= to)
      return true;
  return false;
}

using Texts = QHash<QString, QHash<int, QString>>;

// Parses the whole file into the keys in use; the first occurrence of a
// key wins.
Texts parseLng(const QString &content) {
  Texts found;
  const lang::SectionDef *current = nullptr;
  QString currentName;
  for (const QString &line : ini::splitLines(content)) {
    if (ini::isSection(line)) {
      currentName = canonicalSection(ini::sectionName(line));
      current = currentName.isEmpty() ? nullptr : sectionDef(currentName);
      continue;
    }
    const QString keyText = ini::keyOf(line);
    bool ok = false;
    const int key = keyText.toInt(&ok);
    // The key must be written in canonical decimal form: "07" parses to 7, but 7 prints back as
    // "7", so the line is skipped.
    if (!current || !ok || QString::number(key) != keyText || !keyInUse(*current, key))
      continue;
    auto &sec = found[currentName];
    // A key repeated later in the file, or in a repeated section, does not replace the first
    // value.
    if (!sec.contains(key))
      sec.insert(key, ini::valueOf(line));
  }
  return found;
}

} // namespace

LanguageTable::LanguageTable() {
  for (const auto &s : lang::sectionDefs()) {
    auto &sec = m_texts[QString::fromLatin1(s.name)];
    for (const auto &[from, to] : s.keyRanges)
      for (int k = from; k <= to; ++k)
        sec.insert(k, QString());
  }
  auto setDefault = [this](const QString &section, int key, const QString &text) {
    auto it = m_texts.find(section);
    // A key outside every range of its section was never seeded, so its default is ignored.
    if (it != m_texts.end() && it->contains(key))
      it->insert(key, text);
  };
  // Parameter captions and tree node texts live in the catalogue.
  for (const ParamDef &p : catalogue())
    if (p.captionKey.isValid())
      setDefault(QString::fromLatin1(p.captionKey.section), p.captionKey.key, p.caption);
  for (const PageDef &p : pages())
    if (p.titleKey.isValid())
      setDefault(QString::fromLatin1(p.titleKey.section), p.titleKey.key, p.title);
  for (const auto &v : lang::valueTexts())
    if (const ParamDef &p = paramByKey(QString::fromLatin1(v.param)); v.index < p.values.size())
      setDefault(QString::fromLatin1(v.section), v.key, p.values.at(v.index));
  for (const auto &d : lang::defaultTexts())
    setDefault(QString::fromLatin1(d.section), d.key, QString::fromUtf8(d.text));
}

QString LanguageTable::text(const QString &section, int key) const {
  const auto sec = m_texts.constFind(section);
  if (sec == m_texts.constEnd())
    return {};
  // A key in use that has no text gives its seeded empty string.
  const QString raw = sec->value(key);
  if (section == kMessage) {
    // For example, Message 50 holding "Busy" returns "      - Busy -".
    if (key == 50 || key == 52)
      return QStringLiteral("      - ") + raw + QStringLiteral(" -");
    if (key == 24)
      return QLatin1Char(' ') + raw;
  }
  return raw;
}

bool LanguageTable::load(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray bytes = file.readAll();
  // A read error returns before any merge, so the current texts stay as they were.
  if (file.error() != QFileDevice::NoError)
    return false;
  const Texts found = parseLng(decodeTextFile(bytes));
  for (auto sec = found.constBegin(); sec != found.constEnd(); ++sec)
    for (auto k = sec->constBegin(); k != sec->constEnd(); ++k)
      m_texts[sec.key()].insert(k.key(), k.value());
  return true;
}

QStringList LanguageTable::sections() {
  QStringList names;
  for (const auto &s : lang::sectionDefs())
    names << QString::fromLatin1(s.name);
  return names;
}

QList<int> LanguageTable::keys(const QString &section) const {
  QList<int> list;
  if (const auto *s = sectionDef(section))
    for (const auto &[from, to] : s->keyRanges)
      for (int k = from; k <= to; ++k)
        list << k;
  return list;
}

QByteArray LanguageTable::toLngFile() const {
  QString out;
  for (const QString &section : sections()) {
    out += QLatin1Char('[') + section + QStringLiteral("]\r\n");
    const auto &sec = m_texts[section];
    for (int key : keys(section))
      out += QString::number(key) + QLatin1Char('=') + ini::written(sec.value(key)) + QStringLiteral("\r\n");
    // A blank line separates each section from the next.
    out += QStringLiteral("\r\n");
  }
  return encodeTextFile(out);
}

const LanguageTable &LanguageTable::english() {
  // Built once on the first call and shared by every caller after that.
  static const LanguageTable table;
  return table;
}

} // namespace tolmaset
