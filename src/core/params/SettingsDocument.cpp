/*
 * Decides whether a name given to Open is a settings name, strips the folder from the current
 * path, and ties reading and writing of the shared parameters to that path.
 */
#include "params/SettingsDocument.h"

#include "params/SettingsFile.h"

namespace tolmaset {

SettingsName checkSettingsName(const QString &name) {
  if (name.size() <= 7)
    return SettingsName::NoName;
  // The text after the last ".", trimmed, upper case.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Example: "C:/a/set.dor " is longer than 7 characters and the text after its last dot trims to
  // "DOR", so it is accepted. A name without a dot is NotSettings.
  if (dot < 0 || name.mid(dot + 1).trimmed().toUpper() != QLatin1String("DOR"))
    return SettingsName::NotSettings;
  return SettingsName::Accepted;
}

QString SettingsDocument::shownName() const {
  const qsizetype i =
      std::max(m_fileName.lastIndexOf(QLatin1Char('/')), m_fileName.lastIndexOf(QLatin1Char('\\')));
  return m_fileName.mid(i + 1);
}

bool SettingsDocument::open(const QString &path, QString *error) {
  if (!ReadSettingsFile(path, m_params, error))
    return false;
  m_fileName = path;
  return true;
}

bool SettingsDocument::save(QString *error) const {
  return WriteSettingsFile(m_fileName, m_params, error);
}

} // namespace tolmaset
