/*
 * Reads and writes Config.ini by loading the whole file afresh on every call through loadLines; a
 * write loads it, sets the given entries and saves all of its text back. Nothing is cached between
 * calls, so each call sees what the file holds at that moment. m_error keeps the last read or
 * write failure. readStartup and readActivation share readGeometry and differ only in the defaults
 * it falls back to.
 */
#include "app/ConfigIni.h"

#include "app/ProgramFolder.h"
#include "texts/CodePage.h"
#include "texts/IniText.h"

#include <QFile>
#include <QSaveFile>

namespace tolmaset {

namespace {

// Start-up falls back to the shared default geometry; activation uses its own, in field order
// left, top, height, width: 5, 5, 768, 1280.
const WindowGeometry kStartupDefaults = DefaultWindowGeometry;
const WindowGeometry kActivationDefaults{5, 5, 768, 1280};

QString fileNameOnly(const QString &path) {
  // Cuts after the last separator of either kind, e.g. "C:\lng\Deutsch.lng" gives "Deutsch.lng";
  // with no separator both searches give -1 and the whole text comes back.
  const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

} // namespace

QString applicationTitle() {
  return QStringLiteral("Tolma elevatorphone setting");
}

ConfigIni::ConfigIni() : m_path(programFolder() + QStringLiteral("Config.ini")) {}

ConfigIni::ConfigIni(const QString &path) : m_path(path) {}

bool ConfigIni::exists() const {
  return QFile::exists(m_path);
}

namespace {

// Reads the file; a missing file is an empty one. False when it exists but
// cannot be read.
bool loadLines(const QString &path, ini::Lines &lines, QString &error) {
  QFile f(path);
  if (!f.exists())
    return true;
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
    return false;
  }
  lines = ini::Lines(decodeTextFile(f.readAll()));
  return true;
}

} // namespace

QString ConfigIni::value(const QString &section, const QString &key, const QString &fallback) const {
  ini::Lines file;
  if (!loadLines(m_path, file, m_error))
    return fallback;
  return file.value(section, key, fallback);
}

bool ConfigIni::setValues(const QList<QStringList> &sectionKeyValues) {
  ini::Lines file;
  if (!loadLines(m_path, file, m_error))
    return false; // never overwrite a file whose other entries we could not read
  // Entries without exactly three strings are skipped rather than rejected, so the others are
  // still written.
  for (const QStringList &e : sectionKeyValues)
    if (e.size() == 3)
      file.set(e[0], e[1], e[2]);
  const QString text = file.text();
  // QSaveFile writes to a temporary file and replaces the old one only on commit, so a short write
  // or a failed commit leaves Config.ini as it was.
  QSaveFile out(m_path);
  if (!out.open(QIODevice::WriteOnly)) {
    m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, out.errorString());
    return false;
  }
  const QByteArray bytes = encodeTextFile(text);
  if (out.write(bytes) != bytes.size() || !out.commit()) {
    m_error = QStringLiteral("Cannot write %1: %2").arg(m_path, out.errorString());
    return false;
  }
  m_error.clear();
  return true;
}

WindowGeometry ConfigIni::readGeometry(const WindowGeometry &defaults) const {
  ini::Lines file;
  if (!loadLines(m_path, file, m_error))
    return defaults;
  // A value that is not a whole number takes its default rather than
  // stopping start-up.
  auto read = [&](const char *key, int fallback) {
    bool ok = false;
    // The fallback is passed as text so a missing key parses like a present one; trimming lets "
    // 12 " give 12, while "12px" fails and gives the default.
    const int v = file.value(QStringLiteral("SIZE"), QLatin1String(key), QString::number(fallback))
                      .trimmed()
                      .toInt(&ok);
    return ok ? v : fallback;
  };
  WindowGeometry g;
  g.top = read("Top", defaults.top);
  g.left = read("Left", defaults.left);
  g.height = read("Height", defaults.height);
  g.width = read("Width", defaults.width);
  return g;
}

ConfigIni::StartupValues ConfigIni::readStartup() const {
  ini::Lines file;
  // A file that exists but cannot be read is treated here like an empty one, so every value below
  // takes its default.
  loadLines(m_path, file, m_error);
  StartupValues v;
  v.lang = file.value(QStringLiteral("Setup"), QStringLiteral("Lang"), QStringLiteral("English.lng"));
  const QString logFile = file.value(QStringLiteral("Setup"), QStringLiteral("LOGFILE"));
  // A present LOGFILE turns logging on only when ini::leadingInt of it gives 1, so "0" turns it
  // off; a missing key leaves it on.
  v.loggingOn =
      file.has(QStringLiteral("Setup"), QStringLiteral("LOGFILE")) ? ini::leadingInt(logFile) == 1 : true;
  v.size = readGeometry(kStartupDefaults);
  return v;
}

WindowGeometry ConfigIni::readActivation() const {
  return readGeometry(kActivationDefaults);
}

bool ConfigIni::writeBasic(const QString &langFile, const QString &logFile, const WindowGeometry &size) {
  const QString setup = QStringLiteral("Setup"), sizeSection = QStringLiteral("SIZE");
  // All nine entries go through one setValues call, so the file is read and saved once.
  return setValues({
      {QStringLiteral("Info"),
       QStringLiteral("Config file with basic setting of program ") + applicationTitle(),
       QStringLiteral("OK")},
      {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")},
      {setup, QStringLiteral("USB"), QStringLiteral("1")},
      {setup, QStringLiteral("Lang"), fileNameOnly(langFile)},
      {setup, QStringLiteral("LOGFILE"), logFile},
      {sizeSection, QStringLiteral("Left"), QString::number(size.left)},
      {sizeSection, QStringLiteral("Top"), QString::number(size.top)},
      {sizeSection, QStringLiteral("Height"), QString::number(size.height)},
      {sizeSection, QStringLiteral("Width"), QString::number(size.width)},
  });
}

bool ConfigIni::writeCreation(const QString &langFile, const WindowGeometry &size) {
  return writeBasic(langFile, QStringLiteral("1"), size);
}

bool ConfigIni::writeClosing(const QString &langFile, bool loggingOn, const WindowGeometry &size) {
  return writeBasic(langFile, loggingOn ? QStringLiteral("1") : QStringLiteral("0"), size);
}

QString ConfigIni::pathValue(const QString &key) const {
  return value(QStringLiteral("PATH"), key);
}

bool ConfigIni::setPathValue(const QString &key, const QString &value) {
  return setValues({{QStringLiteral("PATH"), key, value}});
}

} // namespace tolmaset
