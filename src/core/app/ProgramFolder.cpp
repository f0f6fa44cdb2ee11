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

// A build tree or a portable copy: the build writes the marker into its
// bin folder.
bool isPortable(const QString &exeFolder) {
  return !exeFolder.isEmpty() &&
         QFileInfo(QDir(exeFolder).filePath(QStringLiteral("tolmaset.portable"))).isFile();
}

QString programFolderFor(const QString &exeFolder) {
  // Writable alone says nothing: root may write anywhere, /usr/bin included.
  if (isPortable(exeFolder) && QFileInfo(exeFolder).isWritable())
    return withSlash(exeFolder);
  // Named after the product, not the executable, so the window program and
  // the CLI share one folder.
  const QString data =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tolmaset");
  QDir().mkpath(data);
  return withSlash(data);
}

} // namespace

QString programFolder() {
  const QString home = qEnvironmentVariable("TOLMASET_HOME");
  if (!home.isEmpty())
    return withSlash(home);
  return programFolderFor(executableFolder());
}

QStringList dataFolders() {
  QStringList folders{programFolder()};
  const QString exe = executableFolder();
  if (exe.isEmpty())
    return folders;
  // A portable copy on a read-only medium writes elsewhere but still
  // carries its language files.
  if (isPortable(exe) && !folders.contains(withSlash(exe)))
    folders << withSlash(exe);
  const QString share = withSlash(exe + QStringLiteral("/../share/tolmaset"));
  if (QFileInfo(share).isDir() && !folders.contains(share))
    folders << share;
  return folders;
}

} // namespace tolmaset
