#pragma once
// The main window (TForm1): quick panel, information area, navigation tree
// with its fourteen pages, menus, status bar, and the start-up and closing
// sequences of the program.

#include "app/CommLog.h"
#include "gui/ParamFields.h"
#include "gui/Prompts.h"
#include "gui/TextBinder.h"
#include "link/ExchangeEngine.h"
#include "params/ParameterSet.h"

#include <QHash>
#include <QMainWindow>
#include <QMultiHash>
#include <QPointer>
#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tolmaset {

class AboutDialog;
class DeviceSession;
class HelpDialog;
class InformationDialog;

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  struct Options {
    QString deviceUri;          // empty: no device is opened
    QStringList arguments;      // positional command-line arguments
    Prompts *prompts = nullptr; // nullptr: real dialogs
  };
  explicit MainWindow(const Options &options, QWidget *parent = nullptr);
  ~MainWindow() override;

  ParameterSet &params() { return m_params; }
  TextBinder &texts() { return m_texts; }
  CommLog &log() { return m_log; }
  QString settingsFileName() const { return m_settingsFile; }
  QString languageFile() const { return m_languageFile; }
  QAction *action(const QString &objectName) const { return m_actions.value(objectName); }
  QTimer *informationTimer() const { return m_timer2; }
  DeviceSession *device() const { return m_device.get(); }
  bool startedUp() const { return m_startedUp; }

  // Copies every quick-panel parameter into its copy.
  void RefreshQuickPanel();
  // Shows the page of the node and its title.
  void selectNode(int node);
  int currentNode() const;

  // Menu commands, also for tests.
  void fileNew();
  void fileOpen();
  void fileSave();
  void fileSaveAs();
  void toggleLogFile();
  void chooseLanguage(int entry);
  void readParameters();
  void writeParameters();
  void firmwareUpgrade();
  void deleteServiceTime();
  void deleteResets();
  void defaultValue();

  // The information tick of Timer2 (also called by tests).
  void InformationTick();

  // How the last read or write ended.
  const ExchangeOutcome &lastOutcome() const { return m_lastOutcome; }

  // Shows a message box of the program's own words (Message keys).
  void showMessage(int textKey, int captionKey = 0, Prompts::Icon icon = Prompts::Icon::Information);

  // Closes the window with the closing sequence but without the save
  // question, for a program told to end by a signal: nobody may be there
  // to answer, so nothing is asked or shown (errors go to stderr).
  void closeWithoutQuestion();

Q_SIGNALS:
  void exchangeFinished(bool wasRead, bool ok);

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void changeEvent(QEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

private:
  void buildMenus();
  void buildCentral();
  QWidget *buildQuickPanel();
  QWidget *buildInformationArea();
  QWidget *buildPage(int node);
  void buildStatusBar();
  void addField(ParamField *f, bool quickCopy);
  QAction *makeAction(QMenu *menu, const char *name, int menuKey, void (MainWindow::*slot)() = nullptr);

  void startUp();
  void closingSequence();
  void loadLanguage();
  void fillLanguageMenu();
  void applyGeometry(const struct WindowGeometry &g);
  void updateCaption();
  void refreshViews(QObject *except = nullptr);
  void refreshConfirmPrefix();
  void refreshServiceIndicator();
  void fieldEdited(const QString &key, QObject *source);
  void openCommandLineFile(const QString &name);
  bool readSettings(const QString &path);
  bool writeSettings(const QString &path);
  void setStatusFile();
  void leaveEditedField();
  void startDevice();
  bool deviceReady() const;
  void applyLinkState();
  void updateIdentityDisplay();

  Options m_options;
  std::unique_ptr<Prompts> m_ownPrompts;
  Prompts *m_prompts = nullptr;
  ParameterSet m_params;
  TextBinder m_texts;
  CommLog m_log;
  FieldContext m_ctx;

  QMultiHash<QString, ParamField *> m_pageFields;
  QList<ParamField *> m_quickFields;
  QList<QLabel *> m_prefixLabels;

  QTreeWidget *m_tree = nullptr;
  QStackedWidget *m_pages = nullptr;
  QLabel *m_pageTitle = nullptr;
  std::array<QLabel *, 5> m_status{};
  QLabel *m_simLabel = nullptr;
  QLabel *m_backupLabel = nullptr;
  QProgressBar *m_progress = nullptr;
  QLabel *m_serial = nullptr, *m_serviceHours = nullptr, *m_lastCall1 = nullptr, *m_lastCall2 = nullptr,
         *m_counter = nullptr, *m_indicator = nullptr, *m_module = nullptr;
  QWidget *m_infoArea = nullptr;
  QMenu *m_infoMenu = nullptr;
  QMenu *m_treeMenu = nullptr;
  QTimer *m_timer2 = nullptr;

  QHash<QString, QAction *> m_actions;
  QHash<QString, QMenu *> m_menus;
  std::array<QAction *, 11> m_langActions{};
  std::array<QString, 11> m_langPaths;

  QString m_settingsFile;
  bool m_saveOnClose = false;
  bool m_unattendedClose = false; // closing on a signal: nothing is asked or shown
  QString m_languageFile;
  QString m_titleText; // "REZO  " + title + "  " once a language has been loaded
  bool m_startedUp = false;
  bool m_configRead = false; // activation applies Config.ini geometry only after start-up

  std::unique_ptr<DeviceSession> m_device;
  ExchangeOutcome m_lastOutcome;
  AboutDialog *m_about = nullptr;
  HelpDialog *m_help = nullptr;
  InformationDialog *m_info = nullptr;
};

} // namespace tolmaset
