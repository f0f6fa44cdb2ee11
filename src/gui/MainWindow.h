#pragma once
// The main window (TForm1): wires the parts together and runs the start-up
// and closing sequences of the program. The parts: the menus
// (WindowMenus), the quick panel (QuickPanel), the information area
// (InformationArea), the tree and its pages (ParameterPages), the status
// bar (StatusPanels), the File menu (FileCommands), the language
// (LanguageSwitch), the log switch (LogSwitch) and the device
// (DeviceControl). Dialogs get the window's parameters, texts, prompts,
// log and session through context().

#include "app/CommLog.h"
#include "app/WindowGeometry.h"
#include "gui/ParamFields.h"
#include "gui/Prompts.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "link/ExchangeEngine.h"
#include "params/ParameterSet.h"
#include "params/SettingsDocument.h"

#include <QMainWindow>
#include <memory>
#include <optional>

class QAction;
class QTimer;

namespace tolmaset {

class AboutDialog;
class Clock;
class DeviceChoice;
class DeviceControl;
class DeviceSession;
class FileCommands;
class HelpDialog;
class InformationArea;
class InformationDialog;
class LanguageSwitch;
class LogSwitch;
class ParameterPages;
class QuickPanel;
class RemoteControl;
class StatusPanels;
class WindowMenus;

class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  struct Options {
    QString deviceUri;            // empty: no device is opened
    QStringList arguments;        // positional command-line arguments
    Prompts *prompts = nullptr;   // nullptr: real dialogs
    QString lineBoxUri;           // empty: the attached LineBoxes are offered
    Clock *remoteClock = nullptr; // nullptr: real time for remote programming
  };
  explicit MainWindow(const Options &options, QWidget *parent = nullptr);
  ~MainWindow() override;

  const WindowContext &context() const { return m_context; }
  ParameterSet &params() { return m_params; }
  TextBinder &texts() { return m_texts; }
  CommLog &log() { return m_log; }
  QString settingsFileName() const { return m_document.fileName(); }
  QString languageFile() const;
  // The action of that object name; an unknown name stops the program.
  QAction *action(const QString &objectName) const;
  QTimer *informationTimer() const { return m_timer2; }
  DeviceSession *device() const;
  RemoteControl &remote() const { return *m_remote; }
  bool startedUp() const { return m_startedUp; }

  // Copies every quick-panel parameter into its copy.
  void refreshQuickPanel();
  // Shows the page of the node and its title.
  void selectNode(int node);
  int currentNode() const;

  // Menu commands, also for tests.
  void fileNew();
  void fileOpen();
  void fileSave();
  void fileSaveAs();
  void toggleLogFile();

  // The information tick of Timer2 while there is no device (also called by tests).
  void informationTick();

  // How the last read or write ended.
  const ExchangeOutcome &lastOutcome() const;

  // Closes the window with the closing sequence but without the save
  // question, for a program told to end by a signal: nobody may be there
  // to answer, so nothing is asked or shown (errors go to stderr).
  void closeWithoutQuestion();

Q_SIGNALS:
  void exchangeFinished(bool wasRead, bool ok);

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  void buildCentral();
  void connectCommands();
  void connectDevice();
  void startUp();
  void closingSequence();
  void startDevice();
  void updateCaption();
  void refreshViews(QObject *except = nullptr);
  void fieldEdited(const QString &key, QObject *source);
  void showFileName();
  void applyLinkState();
  void updateIdentityDisplay();
  void connectRemote();
  void setRemoteMode(bool on);
  void showDeviceInUse();
  void settlePlace();
  void switchDevice(const QString &uri);

  Options m_options;
  std::unique_ptr<Prompts> m_ownPrompts;
  ParameterSet m_params;
  SettingsDocument m_document{m_params};
  TextBinder m_texts;
  CommLog m_log;
  WindowContext m_context;
  FieldContext m_fieldContext;

  WindowMenus *m_menus = nullptr;
  QuickPanel *m_quickPanel = nullptr;
  InformationArea *m_infoArea = nullptr;
  ParameterPages *m_pages = nullptr;
  StatusPanels *m_status = nullptr;
  FileCommands *m_files = nullptr;
  LanguageSwitch *m_language = nullptr;
  LogSwitch *m_logSwitch = nullptr;
  DeviceControl *m_device = nullptr;
  RemoteControl *m_remote = nullptr;
  DeviceChoice *m_choice = nullptr;
  QTimer *m_timer2 = nullptr;
  AboutDialog *m_about = nullptr;
  HelpDialog *m_help = nullptr;
  InformationDialog *m_info = nullptr;

  bool m_unattendedClose = false; // closing on a signal: nothing is asked or shown
  bool m_startedUp = false;
  bool m_wasBusy = false;
  // Where start-up placed the window, until the frame's real size is known.
  std::optional<WindowGeometry> m_place;
  QMargins m_placedFrame; // the frame assumed then
  int m_settleTries = 0;
};

} // namespace tolmaset
