#pragma once
// Finding language files: the Language menu's entries and the check that
// runs before a language file is loaded.

#include <QList>
#include <QString>

namespace tolmaset {

struct LanguageMenuEntry {
  QString caption; // file name without its last 4 characters
  QString path;    // full path
};

// The first 11 files matching *.LNG (any case) in the folder, in the order
// the file system lists them.
QList<LanguageMenuEntry> languageMenuEntries(const QString &folder);

struct LanguageFileCheck {
  QString path;               // the language file to load
  bool configDeleted = false; // Config.ini was removed (the next close writes it again)
  bool error = false;         // show and log "Language file error"
};

// When the current language file is missing and Config.ini exists in the
// program folder, Config.ini is deleted and English.lng of the program
// folder takes over; an error when that is missing too. Loading goes on in
// every case, with the defaults for whatever cannot be read.
LanguageFileCheck checkLanguageFile(const QString &current, const QString &programFolder);

} // namespace tolmaset
