#pragma once
// The main menu and the two pop-up menus of the main window, made from one
// table, and the table that maps the link's command states to their
// actions. Actions and menus keep the system's object names (New1,
// Readparameters1, PopupMenu2 ...), by which the window, the tests and the
// logs find them.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMainWindow;
class QMenu;

namespace tolmaset {

struct CommandStates;
class TextBinder;

class WindowMenus : public QObject {
  Q_OBJECT
public:
  WindowMenus(QMainWindow *window, TextBinder &texts);

  // The action of that object name (a menu's own action for a menu name).
  // An unknown name is a programming error and stops the program.
  QAction *action(const QString &objectName) const;
  // The menu of that object name; the same for an unknown name.
  QMenu *menu(const QString &objectName) const;
  // az11, a11 ... a01: the entries of the Language menu, in menu order.
  QList<QAction *> languageActions() const;

  // Enables and shows the commands as the link's states say; busy (an
  // exchange runs) turns off those that would start another. Without a
  // device (states nullptr) only the device commands go off.
  void applyCommandStates(const CommandStates *states, bool busy);

private:
  QHash<QString, QAction *> m_actions;
  QHash<QString, QMenu *> m_menus;
};

} // namespace tolmaset
