#pragma once
// The folder of Config.ini, the language files, the logs and the tone
// samples: TOLMASET_HOME when set; else the executable's folder when it is
// writable; else the per-user data folder. Always ends with '/'.

#include <QString>
#include <QStringList>

namespace tolmaset {

QString programFolder();
// Folders searched for read-only program files (language files, tone
// samples): the program folder first, then the installed share folder.
QStringList dataFolders();

} // namespace tolmaset
