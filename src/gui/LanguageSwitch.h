#pragma once
// The language of the window: the Language menu's entries (the language
// files found, at most 11), the current language file, and loading it into
// the texts every control is bound to.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;

namespace tolmaset {

class CommLog;
struct WindowContext;

class LanguageSwitch : public QObject {
  Q_OBJECT
public:
  // entries: the Language menu's actions, in menu order.
  LanguageSwitch(const WindowContext &ctx, const QList<QAction *> &entries, QObject *parent);

  // Full path of the current language file.
  QString languageFile() const { return m_languageFile; }
  void setLanguageFile(const QString &path) { m_languageFile = path; }
  // "REZO  " + the program title of the language + "  "; empty until a
  // language has been loaded.
  QString titleText() const { return m_titleText; }

  // Lists the language files of the program's data folders in the menu.
  void fillMenu();
  // The menu entry: its file becomes the current one and is loaded. The
  // first entry does nothing while it stands for no file ("none").
  void choose(int entry);
  // Loads the current language file: every bound text follows.
  void load();

Q_SIGNALS:
  void loaded();

private:
  // Checks the entry of the current language file, and only that one.
  void markCurrent();

  const WindowContext &m_ctx;
  QList<QAction *> m_entries;
  QStringList m_paths;
  QString m_languageFile;
  QString m_titleText;
};

} // namespace tolmaset
