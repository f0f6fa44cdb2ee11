/*
 * Lists the tone samples and locates each one's WAV file. toneSamplePath tries the data folders in
 * order, then the executable's folder when an application object exists, and returns the first
 * path that is an existing file. When none is found, it returns the path in the program folder,
 * whether or not a file exists there.
 */
#include "texts/ToneSamples.h"

#include "app/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tolmaset {

const QList<ToneSample> &toneSamples() {
  // The table is built on the first call and shared afterwards, so callers always see the same
  // entries in the same order.
  static const QList<ToneSample> tones = {
      {"Button1", 1, "Pickup1.WAV"},  {"Button2", 2, "Pickup2.WAV"},
      {"Button7", 3, "Hangup1.WAV"},  {"Button8", 4, "Hangup2.WAV"},
      {"Button3", 5, "Confirm.WAV"},  {"Button9", 6, "Error.WAV"},
      {"Button4", 7, "Tick.WAV"},     {"Button10", 8, "Entertoprogram.WAV"},
      {"Button5", 9, "Lock.WAV"},     {"Button11", 10, "Programing.WAV"},
      {"Button6", 11, "Start.WAV"},   {"Button12", 12, "Emptymemory.WAV"},
      {"Button14", 15, "Allert.WAV"},
  };
  return tones;
}

QString toneSamplePath(const ToneSample &tone) {
  const QString name = QString::fromLatin1(tone.file);
  QStringList folders = dataFolders();
  // The build tree and a portable copy keep them beside the executable,
  // also while TOLMASET_HOME names another program folder.
  if (QCoreApplication::instance())
    folders << QCoreApplication::applicationDirPath() + QLatin1Char('/');
  for (const QString &folder : std::as_const(folders)) {
    if (QFileInfo(folder + name).isFile())
      return folder + name;
  }
  // A caller receives this path even when no file is there.
  return programFolder() + name;
}

QString toneSampleLogLine(const QString &fullName) {
  return QStringLiteral("play: ") + fullName;
}

} // namespace tolmaset
