/*
 * Keeps the Language menu's fixed set of actions in step with the language files found, remembers
 * the current file and loads it into the shared text table. fillMenu gives each action a path,
 * choose takes one path and calls load. load replaces the whole table, re-applies every bound
 * text, builds the title, sets the menu mark and then emits loaded.
 */
#include "gui/LanguageSwitch.h"

#include "app/CommLog.h"
#include "app/ProgramFolder.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "texts/LanguageFiles.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>

namespace tolmaset {

LanguageSwitch::LanguageSwitch(const WindowContext &ctx, const QList<QAction *> &entries, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_entries(entries) {
  // The entry of the language in use carries the mark.
  auto *group = new QActionGroup(this);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  // m_paths gets one empty path per action, so it is always indexed the same way as m_entries.
  for (int i = 0; i < m_entries.size(); ++i) {
    m_paths << QString();
    group->addAction(m_entries[i]);
    connect(m_entries[i], &QAction::triggered, this, [this, i] { choose(i); });
  }
  if (!m_entries.isEmpty())
    m_entries.first()->setText(QStringLiteral("none"));
}

void LanguageSwitch::fillMenu() {
  // Files found beyond the number of actions are dropped. Unused actions are hidden, except the
  // first, which stays visible as none.
  const QList<LanguageMenuEntry> found = languageMenuEntries(dataFolders());
  for (int i = 0; i < m_entries.size(); ++i) {
    QAction *a = m_entries[i];
    if (i < found.size()) {
      a->setText(found[i].caption);
      a->setVisible(true);
      m_paths[i] = found[i].path;
    } else {
      a->setText(i == 0 ? QStringLiteral("none") : QString());
      a->setVisible(i == 0);
      m_paths[i].clear();
    }
  }
  markCurrent();
}

void LanguageSwitch::markCurrent() {
  const QFileInfo current(m_languageFile);
  for (int i = 0; i < m_entries.size(); ++i) {
    QAction *a = m_entries[i];
    const bool isFile = !m_paths[i].isEmpty();
    a->setCheckable(isFile);
    // Only actions backed by a file are checkable. The files are compared through QFileInfo, not
    // as raw path strings.
    a->setChecked(isFile && QFileInfo(m_paths[i]) == current);
  }
}

void LanguageSwitch::choose(int entry) {
  if (entry < 0 || entry >= m_paths.size())
    return;
  // The first entry counts as none while its path has at most four characters. Re-marking undoes
  // any check the exclusive group moved on the click.
  if ((entry == 0 && m_paths[0].size() <= 4) || m_paths[entry].isEmpty()) {
    markCurrent(); // "none", or an entry without a file: the mark stays where it was
    return;
  }
  m_languageFile = m_paths[entry];
  load();
}

void LanguageSwitch::load() {
  const LanguageFileCheck check = checkLanguageFile(m_languageFile, programFolder(), dataFolders());
  // The checked path replaces the chosen one even when an error is reported, and loading still
  // goes on.
  m_languageFile = check.path;
  if (check.error) {
    m_ctx.showError(QStringLiteral("Language file error"));
    m_ctx.log->AppendLogLine(QStringLiteral("Language file error"));
  }
  m_ctx.log->AppendLogLine(QStringLiteral("Language: ") + m_languageFile);
  LanguageTable fresh; // keys the file lacks take their defaults, not the previous language's
  if (QFile::exists(m_languageFile))
    fresh.load(m_languageFile);
  TextBinder &texts = *m_ctx.texts;
  // A missing file leaves every key at its default. applyAll then pushes the texts to every bound
  // control.
  texts.table() = fresh;
  texts.applyAll();
  m_titleText = QStringLiteral("REZO  ") + texts.text(QStringLiteral("Info"), 1) + QStringLiteral("  ");
  markCurrent();
  Q_EMIT loaded();
}

} // namespace tolmaset
