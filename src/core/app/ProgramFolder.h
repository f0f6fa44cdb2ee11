#pragma once
// The folder of Config.ini, the language files, the logs, backups/ and the
// tone samples: TOLMASET_HOME when set; else the executable's folder for a
// build tree or a portable copy (a "tolmaset.portable" file beside the
// executable); else the per-user data folder, so an installed copy never
// writes beside its binaries, not even when run as root. Always ends with '/'.

#include <QString>
#include <QStringList>

namespace tolmaset {

QString programFolder();
// Folders searched for read-only program files (language files, tone
// samples): the program folder first, then the folder of a portable copy
// and the installed share folder (<prefix>/share/tolmaset) where they differ.
QStringList dataFolders();

} // namespace tolmaset
