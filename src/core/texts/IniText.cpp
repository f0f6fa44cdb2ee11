/*
 * Reads and edits INI text line by line. Lines keeps a file's lines as they stand and finds
 * entries by linear scans. findSection returns the first header whose name matches without regard
 * to case, and sectionEnd returns the next header line or the end of the file. findKey searches
 * only between these two, so an entry placed before any header is never found. set changes or
 * inserts a single line, so comments, blank lines and unknown lines come back unchanged from
 * text().
 */
#include "texts/IniText.h"

namespace tolmaset::ini {

bool isSection(QStringView line) {
  // Only the leading '[' counts, so a line such as "[Setup" with no closing bracket still opens a
  // section.
  return line.trimmed().startsWith(u'[');
}

QString sectionName(QStringView line) {
  const QStringView t = line.trimmed().mid(1);
  const qsizetype end = t.indexOf(u']');
  // For example, "[ Setup ]" becomes " Setup ]", is cut at ']' and trimmed to "Setup"; without a
  // ']' the rest of the line is used.
  return (end < 0 ? t : t.left(end)).trimmed().toString();
}

QString keyOf(QStringView line) {
  const QStringView t = line.trimmed();
  if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'['))
    return {};
  const qsizetype eq = t.indexOf(u'=');
  // A line without '=' has no key, and "=x" gives an empty key.
  return eq < 0 ? QString() : t.left(eq).trimmed().toString();
}

QString valueOf(QStringView line) {
  const QStringView t = line.trimmed();
  // With no '=', indexOf gives -1 and the whole trimmed line is taken; callers pass only entry
  // lines.
  QStringView v = t.mid(t.indexOf(u'=') + 1).trimmed();
  // Only one pair of quotes is removed: "\"\"x\"\"" reads as "\"x\"", and a lone quote character
  // is kept as it is.
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v.toString();
}

QString written(const QString &text) {
  const bool outerBlanks = text != text.trimmed();
  const bool looksQuoted =
      text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front();
  // For example, " a" is written as "\" a\"", and valueOf reads back " a" with its blank.
  if (outerBlanks || looksQuoted)
    return QLatin1Char('"') + text + QLatin1Char('"');
  return text;
}

int leadingInt(QStringView text) {
  const QStringView t = text.trimmed();
  qsizetype i = 0;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
    ++i;
  const qsizetype digitsFrom = i;
  // isDigit also accepts non-ASCII digits, so the limit to code points below 128 keeps the scan to
  // the digits that toInt parses.
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128)
    ++i;
  if (i == digitsFrom)
    return 0;
  bool ok = false;
  const int v = t.left(i).toInt(&ok);
  // A value too large for int, such as "99999999999", makes toInt fail and gives 0.
  return ok ? v : 0;
}

QStringList splitLines(const QString &text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString &l : lines)
    if (l.endsWith(QLatin1Char('\r')))
      l.chop(1);
  // "a\r\nb\r\n" splits into "a", "b" and "", and the empty last entry is dropped; an empty text
  // gives no lines at all.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast(); // the final line end
  return lines;
}

int Lines::findSection(const QString &section) const {
  for (int i = 0; i < m_lines.size(); ++i)
    if (isSection(m_lines[i]) && sectionName(m_lines[i]).compare(section, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

int Lines::sectionEnd(int header) const {
  int i = header + 1;
  while (i < m_lines.size() && !isSection(m_lines[i]))
    ++i;
  return i;
}

int Lines::findKey(int header, const QString &key) const {
  const int end = sectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (keyOf(m_lines[i]).compare(key, Qt::CaseInsensitive) == 0 && !key.isEmpty())
      return i;
  return -1;
}

bool Lines::has(const QString &section, const QString &key) const {
  const int h = findSection(section);
  return h >= 0 && findKey(h, key) >= 0;
}

QString Lines::value(const QString &section, const QString &key, const QString &fallback) const {
  const int h = findSection(section);
  const int k = h < 0 ? -1 : findKey(h, key);
  return k < 0 ? fallback : valueOf(m_lines[k]);
}

void Lines::set(const QString &section, const QString &key, const QString &value) {
  const int h = findSection(section);
  if (h < 0) {
    // A missing section is appended at the end of the file together with its single entry.
    m_lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    return;
  }
  const int k = findKey(h, key);
  if (k >= 0) {
    // The line is rebuilt, so any spacing around '=' and any quoting of the old value are lost.
    m_lines[k] = keyOf(m_lines[k]) + QLatin1Char('=') + value; // the key keeps its spelling
    return;
  }
  // A new key goes after the section's last entry, before any blank
  // lines that separate it from the next section.
  int at = sectionEnd(h);
  // The scan stops at the first line after the header, so it never inserts above the section's
  // header.
  while (at > h + 1 && m_lines[at - 1].trimmed().isEmpty())
    --at;
  m_lines.insert(at, key + QLatin1Char('=') + value);
}

QString Lines::text() const {
  QString out;
  for (const QString &l : m_lines)
    out += l + QStringLiteral("\r\n");
  return out;
}

} // namespace tolmaset::ini
