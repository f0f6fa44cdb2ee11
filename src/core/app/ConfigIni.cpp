#include "app/ConfigIni.h"

#include "app/ProgramFolder.h"
#include "texts/CodePage.h"

#include <QFile>
#include <QSaveFile>

namespace tolmaset {

namespace {

const ConfigIni::Geometry kStartupDefaults{5, 5, 765, 1275};
const ConfigIni::Geometry kActivationDefaults{5, 5, 768, 1280};

// The lines of an INI file, edited the way the INI service edits them.
class IniLines {
public:
  QStringList lines;

  static bool isSectionHeader(QStringView line) { return line.trimmed().startsWith(u'['); }

  static QString sectionName(QStringView line) {
    QStringView t = line.trimmed().mid(1);
    const qsizetype end = t.indexOf(u']');
    return (end < 0 ? t : t.left(end)).trimmed().toString();
  }

  // Key text of an entry line, empty for anything else.
  static QString keyOf(QStringView line) {
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
      return {};
    const qsizetype eq = t.indexOf(u'=');
    return eq < 0 ? QString() : t.left(eq).trimmed().toString();
  }

  // Index of the section header, -1 when missing.
  int findSection(const QString &section) const {
    for (int i = 0; i < lines.size(); ++i)
      if (isSectionHeader(lines[i]) && sectionName(lines[i]).compare(section, Qt::CaseInsensitive) == 0)
        return i;
    return -1;
  }

  int sectionEnd(int header) const {
    int i = header + 1;
    while (i < lines.size() && !isSectionHeader(lines[i]))
      ++i;
    return i;
  }

  int findKey(int header, const QString &key) const {
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i)
      if (keyOf(lines[i]).compare(key, Qt::CaseInsensitive) == 0 && !key.isEmpty())
        return i;
    return -1;
  }

  bool has(const QString &section, const QString &key) const {
    const int h = findSection(section);
    return h >= 0 && findKey(h, key) >= 0;
  }

  // The value as the INI service hands it out: blanks around it removed and
  // one pair of enclosing quotes removed.
  QString get(const QString &section, const QString &key, const QString &fallback) const {
    const int h = findSection(section);
    const int k = h < 0 ? -1 : findKey(h, key);
    if (k < 0)
      return fallback;
    const QStringView t = QStringView(lines[k]).trimmed();
    QStringView v = t.mid(t.indexOf(u'=') + 1).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
      v = v.mid(1, v.size() - 2);
    return v.toString();
  }

  void set(const QString &section, const QString &key, const QString &value) {
    const int h = findSection(section);
    if (h < 0) {
      lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
      return;
    }
    const int k = findKey(h, key);
    if (k >= 0) {
      lines[k] = keyOf(lines[k]) + QLatin1Char('=') + value; // the key keeps its spelling
      return;
    }
    // A new key goes after the section's last entry, before any blank
    // lines that separate it from the next section.
    int at = sectionEnd(h);
    while (at > h + 1 && lines[at - 1].trimmed().isEmpty())
      --at;
    lines.insert(at, key + QLatin1Char('=') + value);
  }
};

QString fileNameOnly(const QString &path) {
  const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

// GetPrivateProfileInt: the leading decimal number of the value, 0 when
// there is none; the default only when the key is missing.
int leadingInt(const QString &text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
    ++i;
  const qsizetype digitsFrom = i;
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
    ++i;
  if (i == digitsFrom)
    return 0;
  bool ok = false;
  const int v = t.left(i).toInt(&ok);
  return ok ? v : 0;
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
bool loadLines(const QString &path, IniLines &ini, QString &error) {
  QFile f(path);
  if (!f.exists())
    return true;
  if (!f.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("Cannot read %1: %2").arg(path, f.errorString());
    return false;
  }
  const QString text = decodeTextFile(f.readAll());
  ini.lines = text.split(QLatin1Char('\n'));
  for (QString &l : ini.lines)
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
    ini.lines.removeLast(); // the final line end
  return true;
}

} // namespace

QString ConfigIni::value(const QString &section, const QString &key, const QString &fallback) const {
  IniLines ini;
  if (!loadLines(m_path, ini, m_error))
    return fallback;
  return ini.get(section, key, fallback);
}

bool ConfigIni::setValues(const QList<QStringList> &sectionKeyValues) {
  IniLines ini;
  if (!loadLines(m_path, ini, m_error))
    return false; // never overwrite a file whose other entries we could not read
  for (const QStringList &e : sectionKeyValues)
    if (e.size() == 3)
      ini.set(e[0], e[1], e[2]);
  QString text;
  for (const QString &l : ini.lines)
    text += l + QStringLiteral("\r\n");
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

ConfigIni::Geometry ConfigIni::readGeometry(const Geometry &defaults) const {
  IniLines ini;
  if (!loadLines(m_path, ini, m_error))
    return defaults;
  // A value that is not a whole number takes its default rather than
  // stopping start-up.
  auto read = [&](const char *key, int fallback) {
    bool ok = false;
    const int v =
        ini.get(QStringLiteral("SIZE"), QLatin1String(key), QString::number(fallback)).trimmed().toInt(&ok);
    return ok ? v : fallback;
  };
  Geometry g;
  g.top = read("Top", defaults.top);
  g.left = read("Left", defaults.left);
  g.height = read("Height", defaults.height);
  g.width = read("Width", defaults.width);
  return g;
}

ConfigIni::StartupValues ConfigIni::readStartup() const {
  IniLines ini;
  loadLines(m_path, ini, m_error);
  StartupValues v;
  v.lang = ini.get(QStringLiteral("Setup"), QStringLiteral("Lang"), QStringLiteral("English.lng"));
  const QString logFile = ini.get(QStringLiteral("Setup"), QStringLiteral("LOGFILE"), QString());
  v.loggingOn = ini.has(QStringLiteral("Setup"), QStringLiteral("LOGFILE")) ? leadingInt(logFile) == 1 : true;
  v.size = readGeometry(kStartupDefaults);
  return v;
}

ConfigIni::Geometry ConfigIni::readActivation() const {
  return readGeometry(kActivationDefaults);
}

bool ConfigIni::writeBasic(const QString &langFile, const QString &logFile, const Geometry &size) {
  const QString setup = QStringLiteral("Setup"), sizeSection = QStringLiteral("SIZE");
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

bool ConfigIni::writeCreation(const QString &langFile, const Geometry &size) {
  return writeBasic(langFile, QStringLiteral("1"), size);
}

bool ConfigIni::writeClosing(const QString &langFile, bool loggingOn, const Geometry &size) {
  return writeBasic(langFile, loggingOn ? QStringLiteral("1") : QStringLiteral("0"), size);
}

QString ConfigIni::pathValue(const QString &key) const {
  return value(QStringLiteral("PATH"), key);
}

bool ConfigIni::setPathValue(const QString &key, const QString &value) {
  return setValues({{QStringLiteral("PATH"), key, value}});
}

} // namespace tolmaset
