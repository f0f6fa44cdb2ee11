#pragma once
// The INI text format shared by Config.ini and the language files: section
// lines "[Name]", entry lines "key=value", comment lines starting with ";".
// Section and key names match without regard to case. A value is read with
// the blanks around it removed and one pair of enclosing quotes (" or ')
// removed, which is how a value keeps outer blanks.

#include <QString>
#include <QStringList>
#include <QStringView>

namespace tolmaset::ini {

bool isSection(QStringView line);
// The name of a section line ("[ Setup ]" -> "Setup").
QString sectionName(QStringView line);
// The key of an entry line; empty for every other line.
QString keyOf(QStringView line);
// The value of an entry line, as read.
QString valueOf(QStringView line);
// The text as an entry's value is written so that valueOf reads it back:
// quoted when it has outer blanks or looks quoted.
QString written(const QString &text);
// The leading decimal number of a value ("1 " -> 1, "+3x" -> 3), 0 when it
// has none.
int leadingInt(QStringView text);

// The lines of a file, CR LF or LF; the final line end ends the last line.
QStringList splitLines(const QString &text);

// A file as lines, edited in place: keys that exist are updated where they
// stand, new keys are appended to their section (a missing section is added
// at the end), and every other line is kept.
class Lines {
public:
  Lines() = default;
  explicit Lines(const QString &text) : m_lines(splitLines(text)) {}

  bool has(const QString &section, const QString &key) const;
  // The first occurrence of the key in the first section of the name;
  // fallback when there is none.
  QString value(const QString &section, const QString &key, const QString &fallback = {}) const;
  void set(const QString &section, const QString &key, const QString &value);
  // The whole file, every line ended by CR LF.
  QString text() const;

private:
  int findSection(const QString &section) const;
  int sectionEnd(int header) const;
  int findKey(int header, const QString &key) const;

  QStringList m_lines;
};

} // namespace tolmaset::ini
