#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tolmaset {

namespace {

QString withSlash(QString path) {
  path = QDir::cleanPath(path);
  if (!path.endsWith(QLatin1Char('/')))
    path += QLatin1Char('/');
  return path;
}

QString executableFolder() {
  if (QCoreApplication::instance())
    return QCoreApplication::applicationDirPath();
  // Code running before the application object exists (or in a library
  // test without one) still finds the executable.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

QString programFolder() {
  const QString home = qEnvironmentVariable("TOLMASET_HOME");
  if (!home.isEmpty())
    return withSlash(home);
  const QString exe = executableFolder();
  if (!exe.isEmpty() && QFileInfo(exe).isWritable())
    return withSlash(exe);
  // An installed copy writes to the per-user data folder. It is named after
  // the product, not the executable, so the window program and the CLI
  // share one folder.
  const QString data =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tolmaset");
  QDir().mkpath(data);
  return withSlash(data);
}

QStringList dataFolders() {
  QStringList folders{programFolder()};
  const QString exe = executableFolder();
  if (!exe.isEmpty()) {
    const QString share = withSlash(exe + QStringLiteral("/../share/tolmaset"));
    if (QFileInfo(share).isDir() && !folders.contains(share))
      folders << share;
  }
  return folders;
}

} // namespace tolmaset
