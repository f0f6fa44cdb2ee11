#include "texts/LanguageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tolmaset {

namespace {

QString withSlash(const QString &folder) {
  return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString fileNameOf(const QString &path) {
  const qsizetype i = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return path.mid(i + 1);
}

// The file itself, or the first file of that name in the folders; the path
// as it was when there is none.
QString locate(const QString &path, const QStringList &folders) {
  if (QFileInfo(path).isFile())
    return path;
  const QString name = fileNameOf(path);
  if (!name.isEmpty())
    for (const QString &folder : folders)
      if (QFileInfo(withSlash(folder) + name).isFile())
        return withSlash(folder) + name;
  return path;
}

bool isEnglish(const QString &path) {
  return fileNameOf(path).compare(QLatin1String("English.lng"), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<LanguageMenuEntry> languageMenuEntries(const QStringList &folders) {
  QList<LanguageMenuEntry> entries;
  QStringList names;
  for (const QString &folder : folders) {
    const QDir dir(folder);
    // Name filters match without regard to case, as *.LNG should.
    for (const QString &name : dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name)) {
      if (entries.size() == 11)
        return entries;
      if (names.contains(name, Qt::CaseInsensitive))
        continue;
      names << name;
      entries.append({name.left(name.size() - 4), dir.absoluteFilePath(name)});
    }
  }
  return entries;
}

LanguageFileCheck checkLanguageFile(const QString &current, const QString &programFolder,
                                    const QStringList &searchFolders) {
  // An empty Lang entry names the program folder itself: a folder is no
  // language file.
  LanguageFileCheck check{locate(current, searchFolders)};
  if (QFileInfo(check.path).isFile() || isEnglish(check.path))
    return check;
  const QString folder = withSlash(programFolder);
  const QString config = folder + QStringLiteral("Config.ini");
  if (!QFile::exists(config))
    return check;
  check.configDeleted = QFile::remove(config);
  check.path = locate(folder + QStringLiteral("English.lng"), searchFolders);
  check.error = !QFileInfo(check.path).isFile();
  return check;
}

} // namespace tolmaset
