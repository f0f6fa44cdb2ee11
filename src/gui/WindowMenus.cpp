#include "gui/WindowMenus.h"

#include "gui/TextBinder.h"
#include "link/DeviceCommands.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tolmaset {

namespace {

const QString kMenu = QStringLiteral("Menu");

enum class Kind {
  Menu,      // a menu of the menu bar; the entries below go into it
  PopUp,     // a pop-up menu of the window; the entries below go into it
  Action,    // an entry of the current menu
  Separator, // a line in the current menu
  BarAction, // an entry of the menu bar itself
};

enum Flags { None = 0, Disabled = 1, Hidden = 2 };

struct Entry {
  Kind kind;
  const char *name = nullptr; // object name
  int textKey = 0;            // Menu key of the caption; 0: set elsewhere
  int flags = None;
};

// Every menu in the order it is shown.
const Entry kEntries[] = {
    {Kind::Menu, "File1", 1},
    {Kind::Action, "New1", 2},
    {Kind::Action, "Open1", 3},
    {Kind::Action, "Save1", 4},
    {Kind::Action, "Saveas1", 5},
    {Kind::Action, "Print1", 6},
    {Kind::Action, "ExportPdf1"}, // captioned by the print commands
    {Kind::Separator},
    {Kind::Action, "Exit1", 7},
    {Kind::Menu, "Communicator1", 8},
    {Kind::Action, "Readparameters1", 9},
    {Kind::Action, "Writeparameters1", 12},
    {Kind::Menu, "Option1", 15},
    {Kind::Action, "Sampleoftones1", 16},
    {Kind::Action, "Communicationport1", 18, Disabled}, // always disabled
    {Kind::Action, "Firmwareupgrade1", 19},
    {Kind::Action, "LogFile1"}, // captioned by the log switch
    {Kind::Menu, "Language1", 20},
    {Kind::Action, "az11"}, // the language files found, captioned by the language switch
    {Kind::Action, "a11", 0, Hidden},
    {Kind::Action, "a21", 0, Hidden},
    {Kind::Action, "a31", 0, Hidden},
    {Kind::Action, "a41", 0, Hidden},
    {Kind::Action, "a51", 0, Hidden},
    {Kind::Action, "a61", 0, Hidden},
    {Kind::Action, "a71", 0, Hidden},
    {Kind::Action, "a81", 0, Hidden},
    {Kind::Action, "a91", 0, Hidden},
    {Kind::Action, "a01", 0, Hidden},
    // Remote programming comes with its own dialogs.
    {Kind::Menu, "Remotecontrol1", 21},
    {Kind::Action, "Connect1", 60, Disabled},
    {Kind::Action, "readdata1", 61, Disabled},
    {Kind::Action, "Writedata1", 62, Disabled},
    {Kind::Action, "Unconnect1", 63, Disabled},
    {Kind::Action, "Compare1", 66, Disabled},
    {Kind::Menu, "Help1", 22},
    {Kind::Action, "About1", 23},
    {Kind::BarAction, "Diriru1", 67, Hidden},
    // The tree's pop-up menu.
    {Kind::PopUp, "PopupMenu1"},
    {Kind::Action, "Packtree1", 33},
    {Kind::Action, "Unpacktree1", 34},
    {Kind::Action, "Help2", 32},
    // The pop-up menu of the information area, the start counter and the status bar.
    {Kind::PopUp, "PopupMenu2"},
    {Kind::Action, "dELETE1", 48},
    {Kind::Action, "Deleteresets1", 49},
    {Kind::Action, "Defaultvalue1", 50},
};

enum Use {
  Enables = 0,    // the state enables the action
  Shows = 1,      // the state shows the action
  IdleOnly = 2,   // and only while no exchange runs
  NeedsDevice = 4 // off while there is no device
};

struct CommandAction {
  const char *name;
  bool CommandStates::*state;
  int use;
};

// Which state switches which action.
const CommandAction kCommandActions[] = {
    {"Communicator1", &CommandStates::communicator, Enables},
    {"Help1", &CommandStates::help, Enables},
    {"Remotecontrol1", &CommandStates::remote, Enables},
    {"File1", &CommandStates::file, Enables | IdleOnly},
    {"Option1", &CommandStates::option, Enables},
    {"Readparameters1", &CommandStates::readParameters, Enables | IdleOnly | NeedsDevice},
    {"Writeparameters1", &CommandStates::writeParameters, Enables | IdleOnly | NeedsDevice},
    {"dELETE1", &CommandStates::deleteServiceTime, Enables | IdleOnly | NeedsDevice},
    {"Deleteresets1", &CommandStates::deleteResets, Enables | IdleOnly | NeedsDevice},
    {"Defaultvalue1", &CommandStates::defaultValue, Enables | IdleOnly | NeedsDevice},
    {"Firmwareupgrade1", &CommandStates::firmwareUpgrade, Enables | IdleOnly | NeedsDevice},
    {"Diriru1", &CommandStates::diriruVisible, Shows},
};

} // namespace

WindowMenus::WindowMenus(QMainWindow *window, TextBinder &texts) : QObject(window) {
  QMenuBar *bar = window->menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  auto caption = [&texts](QAction *a, int key) {
    if (key > 0)
      texts.bind(a, kMenu, key, [a](const QString &t) { a->setText(t); });
  };
  QMenu *current = nullptr;
  for (const Entry &e : kEntries) {
    const QString name = QLatin1String(e.name);
    QAction *a = nullptr;
    switch (e.kind) {
    case Kind::Menu:
      current = bar->addMenu(QString());
      current->setObjectName(name);
      a = current->menuAction();
      a->setObjectName(name);
      texts.bind(current, kMenu, e.textKey, [m = current](const QString &t) { m->setTitle(t); });
      m_menus.insert(name, current);
      break;
    case Kind::PopUp:
      current = new QMenu(window);
      current->setObjectName(name);
      m_menus.insert(name, current);
      continue;
    case Kind::Separator:
      current->addSeparator();
      continue;
    case Kind::Action:
      a = current->addAction(QString());
      a->setObjectName(name);
      caption(a, e.textKey);
      break;
    case Kind::BarAction:
      a = bar->addAction(QString());
      a->setObjectName(name);
      caption(a, e.textKey);
      break;
    }
    if (e.flags & Disabled)
      a->setEnabled(false);
    if (e.flags & Hidden)
      a->setVisible(false);
    m_actions.insert(name, a);
  }
  action(QStringLiteral("New1"))->setShortcut(QKeySequence::New);
  action(QStringLiteral("Open1"))->setShortcut(QKeySequence::Open);
  action(QStringLiteral("Save1"))->setShortcut(QKeySequence::Save);
}

QAction *WindowMenus::action(const QString &objectName) const {
  const auto it = m_actions.constFind(objectName);
  if (it == m_actions.cend())
    qFatal("WindowMenus: no action named %s", qPrintable(objectName));
  return *it;
}

QMenu *WindowMenus::menu(const QString &objectName) const {
  const auto it = m_menus.constFind(objectName);
  if (it == m_menus.cend())
    qFatal("WindowMenus: no menu named %s", qPrintable(objectName));
  return *it;
}

QList<QAction *> WindowMenus::languageActions() const {
  QList<QAction *> list;
  for (QAction *a : menu(QStringLiteral("Language1"))->actions())
    list << a;
  return list;
}

void WindowMenus::applyCommandStates(const CommandStates *states, bool busy) {
  for (const CommandAction &c : kCommandActions) {
    QAction *a = action(QLatin1String(c.name));
    if (!states) {
      if (c.use & NeedsDevice)
        a->setEnabled(false);
      continue;
    }
    const bool on = states->*c.state && !(busy && (c.use & IdleOnly));
    if (c.use & Shows)
      a->setVisible(on);
    else
      a->setEnabled(on);
  }
}

} // namespace tolmaset
