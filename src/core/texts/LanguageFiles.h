#pragma once
// Finding language files: the Language menu's entries and the check that
// runs before a language file is loaded.

#include <QList>
#include <QString>
#include <QStringList>

namespace tolmaset {

struct LanguageMenuEntry {
  QString caption; // file name without its last 4 characters
  QString path;    // full path
};

// The first 11 files matching *.LNG (any case) in the folders, by name
// within a folder; a file name found in an earlier folder hides the same
// name in later ones.
QList<LanguageMenuEntry> languageMenuEntries(const QStringList &folders);
inline QList<LanguageMenuEntry> languageMenuEntries(const QString &folder) {
  return languageMenuEntries(QStringList{folder});
}

struct LanguageFileCheck {
  QString path;               // the language file to load
  bool configDeleted = false; // Config.ini was removed (the next close writes it again)
  bool error = false;         // show and log "Language file error"
};

// A language file missing where it was named is looked for by its name in
// searchFolders (an installed copy keeps them in its share folder). When it
// is missing there too and Config.ini exists in the program folder,
// Config.ini is deleted and English.lng takes over; an error when that is
// missing too. A missing English.lng itself needs nothing: its texts are the
// built-in ones. Loading goes on in every case, with the defaults for
// whatever cannot be read.
LanguageFileCheck checkLanguageFile(const QString &current, const QString &programFolder,
                                    const QStringList &searchFolders = {});

} // namespace tolmaset
