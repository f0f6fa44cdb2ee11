#include "texts/LanguageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolmaset {

QList<LanguageMenuEntry> languageMenuEntries(const QString &folder) {
  QList<LanguageMenuEntry> entries;
  const QDir dir(folder);
  // Matched without regard to case: English.LNG is a language file too.
  const QStringList all = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString &name : all) {
    if (!name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive))
      continue;
    entries.append({name.left(name.size() - 4), dir.filePath(name)});
    if (entries.size() == 11)
      break;
  }
  return entries;
}

LanguageFileCheck checkLanguageFile(const QString &current, const QString &programFolder) {
  LanguageFileCheck check{current};
  // An empty Lang entry names the program folder itself: a folder is no
  // language file.
  if (QFileInfo(current).isFile())
    return check;
  const QString folder =
      programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
  const QString config = folder + QStringLiteral("Config.ini");
  if (!QFile::exists(config))
    return check;
  check.configDeleted = QFile::remove(config);
  check.path = folder + QStringLiteral("English.lng");
  check.error = !QFileInfo(check.path).isFile();
  return check;
}

} // namespace tolmaset
