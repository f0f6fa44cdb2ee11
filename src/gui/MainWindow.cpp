#include "gui/MainWindow.h"

#include "app/ConfigIni.h"
#include "app/ProgramFolder.h"
#include "app/Version.h"
#include "gui/AppDialogs.h"
#include "gui/DeviceChoice.h"
#include "gui/DeviceControl.h"
#include "gui/FileCommands.h"
#include "gui/InformationArea.h"
#include "gui/LanguageSwitch.h"
#include "gui/LogSwitch.h"
#include "gui/ParameterPages.h"
#include "gui/PrintReport.h"
#include "gui/QuickPanel.h"
#include "gui/StatusPanels.h"
#include "gui/WindowMenus.h"
#include "gui/remote/RemoteControl.h"
#include "gui/talker/TalkerCommands.h"
#include "link/LinkManager.h"
#include "session/DeviceSession.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace tolmaset {

namespace {

const QString kMenu = QStringLiteral("Menu");
const QString kInfo = QStringLiteral("Info");

constexpr int kFirstTickMs = 2000;
constexpr int kTickMs = 1120;
constexpr int kStartNode = 10; // "Option module"

// The status bar's fields.
enum StatusField { UsbField, FirmwareField, FileField, ResetsField, ModeField };

QString shortVersion() {
  return formatVersionText(programVersion()).left(4);
}

WindowGeometry geometryOf(const QWidget *w) {
  return {.left = w->x(), .top = w->y(), .height = w->height(), .width = w->width()};
}

// The window manager's frame around the window. Before the window is first
// mapped it is not known yet: a title bar and a thin border are assumed then,
// except on platforms without a window manager.
QMargins knownFrame(const QWidget *w) {
  const QRect outer = w->frameGeometry(), inner = w->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

QMargins frameOf(const QWidget *w) {
  const QMargins known = knownFrame(w);
  if (!known.isNull() || w->testAttribute(Qt::WA_Mapped))
    return known;
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return {};
  const int border = 4;
  return {border, w->style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

// Applies g, fitted to the free area of the screen the window opens on, and
// returns what was applied.
WindowGeometry applyGeometry(QWidget *w, const WindowGeometry &g) {
  QScreen *screen = QGuiApplication::screenAt(QPoint(g.left, g.top));
  if (!screen)
    screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const WindowGeometry fitted = screen ? fitToArea(g, screen->availableGeometry(), frameOf(w)) : g;
  // Left and Top place the frame, title bar included: the inside goes below
  // and right of it, else the title bar would lie above the screen.
  const QMargins frame = frameOf(w);
  w->setGeometry(fitted.left + frame.left(), fitted.top + frame.top(), fitted.width, fitted.height);
  return fitted;
}

} // namespace

MainWindow::MainWindow(const Options &options, QWidget *parent) : QMainWindow(parent), m_options(options) {
  setObjectName(QStringLiteral("TForm1"));
  Prompts *prompts = options.prompts;
  if (!prompts) {
    m_ownPrompts = std::make_unique<WidgetPrompts>();
    prompts = m_ownPrompts.get();
  }
  m_context = {this, &m_params, &m_texts, prompts, &m_log, [this] { return device(); }};
  m_fieldContext = {&m_params, &m_texts, prompts, this,
                    [this](const QString &key, QObject *source) { fieldEdited(key, source); }};

  setWindowTitle(m_texts.text(kInfo, 1) + QStringLiteral(" V") + shortVersion());
  m_menus = new WindowMenus(this, m_texts);
  auto *report = new PrintReport(this, m_params, m_texts, *prompts, [this] { return m_document.fileName(); });
  report->connectCommands(action(QStringLiteral("Print1")), action(QStringLiteral("ExportPdf1")));
  buildCentral();
  m_status = new StatusPanels(statusBar(), m_texts, m_menus->menu(QStringLiteral("PopupMenu2")));
  m_choice = new DeviceChoice(m_menus->menu(QStringLiteral("Communicator1")), options.deviceUri, this);

  m_timer2 = new QTimer(this);
  m_timer2->setObjectName(QStringLiteral("Timer2"));
  m_timer2->setInterval(kFirstTickMs);
  connect(m_timer2, &QTimer::timeout, this, &MainWindow::informationTick);

  m_files = new FileCommands(m_context, m_document, this);
  m_language = new LanguageSwitch(m_context, m_menus->languageActions(), this);
  m_logSwitch = new LogSwitch(m_context, action(QStringLiteral("LogFile1")), this);
  // Made before the device, so its dialogs (and an upload they run) go
  // before the device's port when the window is destroyed.
  auto *talker = new TalkerCommands(m_context, action(QStringLiteral("Sampleoftones1")),
                                    action(QStringLiteral("Diriru1")), this);
  m_device = new DeviceControl(m_context, this);

  // The dialogs are made once and shown on demand; language loads reach them too.
  m_help = new HelpDialog(m_texts, this);
  m_about = new AboutDialog(m_texts, this);
  m_info = new InformationDialog(m_texts, this);
  connect(m_device, &DeviceControl::diriruIdentified, talker, &TalkerCommands::openDiriru);

  m_remote = new RemoteControl(m_context, options.lineBoxUri, options.remoteClock, this);

  connectCommands();
  connectDevice();
  connectRemote();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildCentral() {
  auto *central = new QWidget(this);
  central->setObjectName(QStringLiteral("Panel1"));
  auto *top = new QVBoxLayout(central);
  top->setContentsMargins(6, 6, 6, 4);
  top->setSpacing(6);
  m_infoArea = new InformationArea(m_texts, m_menus->menu(QStringLiteral("PopupMenu2")), this);
  top->addWidget(m_infoArea);
  auto *outer = new QHBoxLayout;
  outer->setSpacing(8);
  top->addLayout(outer, 1);
  m_quickPanel = new QuickPanel(m_fieldContext, central);
  outer->addWidget(m_quickPanel);
  m_pages = new ParameterPages(m_fieldContext, m_menus->menu(QStringLiteral("PopupMenu1")), central);
  outer->addWidget(m_pages, 1);
  setCentralWidget(central);
}

void MainWindow::connectCommands() {
  auto on = [this](const char *name, auto *receiver, auto method) {
    connect(action(QLatin1String(name)), &QAction::triggered, receiver, method);
  };
  on("New1", m_files, &FileCommands::newFile);
  on("Open1", m_files, &FileCommands::open);
  on("Save1", m_files, &FileCommands::save);
  on("Saveas1", m_files, &FileCommands::saveAs);
  on("Exit1", this, &QWidget::close);
  on("Readparameters1", m_device, &DeviceControl::readParameters);
  on("Writeparameters1", m_device, &DeviceControl::writeParameters);
  on("Firmwareupgrade1", m_device, &DeviceControl::firmwareUpgrade);
  on("dELETE1", m_device, &DeviceControl::deleteServiceTime);
  on("Deleteresets1", m_device, &DeviceControl::deleteResets);
  on("Defaultvalue1", m_device, &DeviceControl::defaultValue);
  on("About1", this, [this] { m_context.execCentred(*m_about); });
  on("Packtree1", this, [this] { m_pages->tree()->collapseAll(); });
  on("Unpacktree1", this, [this] { m_pages->tree()->expandAll(); });
  on("Help2", this, [this] { m_context.execCentred(*m_help, false); });

  connect(m_files, &FileCommands::parametersReplaced, this, [this] {
    refreshViews();
    refreshQuickPanel();
  });
  connect(m_files, &FileCommands::showFileName, this, &MainWindow::showFileName);
  connect(m_language, &LanguageSwitch::loaded, this, [this] {
    updateCaption();
    showFileName();
    updateIdentityDisplay();
  });
}

void MainWindow::connectDevice() {
  connect(m_device, &DeviceControl::informationTick, this, &MainWindow::refreshQuickPanel);
  connect(m_device, &DeviceControl::stateChanged, this, &MainWindow::applyLinkState);
  connect(m_device, &DeviceControl::progress, m_status, &StatusPanels::setProgress);
  connect(m_device, &DeviceControl::parametersChanged, this, [this] {
    refreshViews();
    refreshQuickPanel();
  });
  connect(m_device, &DeviceControl::exchangeFinished, this, [this](const ExchangeOutcome &o) {
    if (o.kind == ExchangeKind::Read || o.kind == ExchangeKind::Write) {
      refreshViews();
      m_status->showOutcome(o);
    }
    applyLinkState();
    Q_EMIT exchangeFinished(o.kind == ExchangeKind::Read, o.ok());
  });
  connect(m_device, &DeviceControl::serviceTimeDeleted, this,
          [this] { m_infoArea->setServiceHours(QStringLiteral("0")); });
  connect(m_choice, &DeviceChoice::chosen, this, &MainWindow::switchDevice);
}

void MainWindow::connectRemote() {
  connect(m_remote, &RemoteControl::remoteModeChanged, this, &MainWindow::setRemoteMode);
  connect(m_remote, &RemoteControl::parametersChanged, this, [this] {
    refreshViews();
    refreshQuickPanel();
    // What the remote read found stays shown over the local link's view.
    if (m_remote->indicator() != ServiceIndicator::Neutral)
      m_infoArea->setIndicator(m_remote->indicator());
  });
  connect(m_remote, &RemoteControl::indicatorChanged, m_infoArea, &InformationArea::setIndicator);
  // The line is down: the window closes now.
  connect(m_remote, &RemoteControl::readyToClose, this, &QWidget::close, Qt::QueuedConnection);
}

// Remote mode: the local link steps aside (its poll and information tick)
// and its connection box is hidden until the remote connection ends.
void MainWindow::setRemoteMode(bool on) {
  findChild<QWidget *>(QStringLiteral("LMDGroupBox21"))->setVisible(!on);
  DeviceSession *session = m_device->session();
  if (on) {
    m_timer2->stop();
    if (session)
      session->handOver();
    m_menus->applyCommandStates(nullptr, false);
  } else if (m_startedUp) {
    if (session)
      session->takeBack();
    else
      m_timer2->start();
    applyLinkState();
  }
  updateIdentityDisplay();
}

// ---------------------------------------------------------------- for tests and dialogs

QString MainWindow::languageFile() const {
  return m_language->languageFile();
}

QAction *MainWindow::action(const QString &objectName) const {
  return m_menus->action(objectName);
}

DeviceSession *MainWindow::device() const {
  return m_device->session();
}

const ExchangeOutcome &MainWindow::lastOutcome() const {
  return m_device->lastOutcome();
}

void MainWindow::selectNode(int node) {
  m_pages->selectNode(node);
}

int MainWindow::currentNode() const {
  return m_pages->currentNode();
}

void MainWindow::fileNew() {
  m_files->newFile();
}

void MainWindow::fileOpen() {
  m_files->open();
}

void MainWindow::fileSave() {
  m_files->save();
}

void MainWindow::fileSaveAs() {
  m_files->saveAs();
}

void MainWindow::toggleLogFile() {
  m_logSwitch->toggle();
}

// ---------------------------------------------------------------- views

void MainWindow::refreshQuickPanel() {
  m_quickPanel->refresh();
}

void MainWindow::refreshViews(QObject *except) {
  m_pages->refresh(except);
  m_pages->showConfirmPrefix(m_params);
  m_infoArea->setIndicator(m_device->session() ? m_device->session()->link().indicator()
                                               : ServiceIndicator::Neutral);
}

void MainWindow::fieldEdited(const QString &key, QObject *source) {
  // The confirm prefix is the first character of confirm code as it is now.
  m_params.refreshConfirmPrefix();
  // Other views of the same entry follow at once; quick copies also on the tick.
  m_pages->refreshEntry(key, source);
  m_quickPanel->refreshEntry(key, source);
  m_pages->showConfirmPrefix(m_params);
}

void MainWindow::updateCaption() {
  const QString title = m_language->titleText().isEmpty() ? m_texts.text(kInfo, 1) : m_language->titleText();
  setWindowTitle(title + QStringLiteral(" V") + shortVersion());
}

void MainWindow::showFileName() {
  m_status->setField(FileField, m_texts.text(kMenu, 28) + QStringLiteral(": ") + m_document.shownName());
}

void MainWindow::applyLinkState() {
  const DeviceSession *session = m_device->session();
  const bool busy = session && session->link().busy();
  if (session)
    m_menus->applyCommandStates(&session->link().commands(), busy);
  else
    m_menus->applyCommandStates(nullptr, false);
  // A new exchange: the note on the last one is over.
  if (busy && !m_wasBusy)
    m_status->clearNote();
  m_wasBusy = busy;
  m_choice->showState(m_options.deviceUri, busy);
  updateIdentityDisplay();
}

void MainWindow::showDeviceInUse() {
  const DeviceSession *session = m_device->session();
  using Device = StatusPanels::Device;
  if (!session) {
    m_status->showDevice(Device::None, {});
  } else if (session->isSimulated()) {
    m_status->showDevice(Device::Simulated, DeviceChoice::simulatedCaption(session->uri()),
                         tr("%1 is a simulation in this program, not a real device").arg(session->uri()));
  } else if (!session->link().link().LinkConnected()) {
    m_status->showDevice(Device::Absent, tr("No communicator attached"),
                         tr("Nothing answers at %1. Connect the communicator's USB interface, or choose "
                            "Try with a simulated communicator in the Communicator menu.")
                             .arg(session->uri()));
  } else {
    m_status->showDevice(Device::Real, tr("Real communicator"), session->uri());
  }
}

// The other device the user chose: the session ends and a new one starts;
// what the old one reported goes with it.
void MainWindow::switchDevice(const QString &uri) {
  if (m_device->session() && m_device->session()->hasLink() && m_device->session()->link().busy())
    return;
  m_device->end();
  m_timer2->stop();
  m_params.setHeld(HeldValues{});
  m_options.deviceUri = uri;
  startDevice();
  applyLinkState();
}

void MainWindow::updateIdentityDisplay() {
  const DeviceSession *session = m_device->session();
  const Module module = session ? session->link().identity().ModuleType : Module::None;
  m_status->setField(UsbField,
                     QStringLiteral("USB: ") + (session ? session->link().usbStatusText() : LinkStatusNone));
  showDeviceInUse();
  showFileName();
  m_infoArea->showHeld(m_params.held());
  m_status->setField(FirmwareField, QStringLiteral("Firmware: ") + m_params.held().firmware);
  m_status->setField(ResetsField, m_texts.text(kMenu, 29) + QStringLiteral(": ") + m_params.held().resets);
  m_status->setField(ModeField, m_texts.text(kMenu, m_remote->connection().remoteMode() ? 31 : 30));
  m_menus->menu(QStringLiteral("Communicator1"))
      ->setTitle(m_texts.text(kMenu, session ? session->link().communicatorMenuCaptionKey()
                                             : moduleInfo(Module::None).menuCaptionKey));
  m_infoArea->setModuleText(module == Module::Switch   ? m_texts.text(kMenu, 52)
                            : module == Module::Option ? m_texts.text(kMenu, 51)
                                                       : moduleName(module));
  m_infoArea->setIndicator(session ? session->link().indicator() : ServiceIndicator::Neutral);
}

void MainWindow::informationTick() {
  // Without a device the window still refreshes its quick panel on the tick.
  refreshQuickPanel();
  updateIdentityDisplay();
  if (m_timer2->interval() != kTickMs)
    m_timer2->setInterval(kTickMs);
}

// ---------------------------------------------------------------- events

void MainWindow::showEvent(QShowEvent *e) {
  QMainWindow::showEvent(e);
  if (!m_startedUp) {
    m_startedUp = true;
    startUp();
  }
}

// The frame's real size is known only once the window manager has framed
// the window: the place set at start-up with an assumed frame is then put
// right, once, unless the window has been moved meanwhile.
void MainWindow::settlePlace() {
  if (!m_place)
    return;
  const WindowGeometry place = *m_place;
  const QPoint placedAt(place.left + m_placedFrame.left(), place.top + m_placedFrame.top());
  const QMargins frame = knownFrame(this);
  if (geometry().topLeft() != placedAt || !frame.isNull() || ++m_settleTries > 50) {
    m_place.reset();
    if (geometry().topLeft() == placedAt && !frame.isNull() && frame != m_placedFrame)
      applyGeometry(this, place);
    return;
  }
  QTimer::singleShot(40, this, &MainWindow::settlePlace); // not framed yet
}

void MainWindow::resizeEvent(QResizeEvent *e) {
  QMainWindow::resizeEvent(e);
  // Two columns of quick copies while the pages keep the room they need
  // beside them; one column, scrolled, on a narrow screen.
  const QLayout *top = centralWidget()->layout();
  const QMargins margins = top->contentsMargins();
  const int room = width() - margins.left() - margins.right() - 8;
  m_quickPanel->setTwoColumns(room - m_quickPanel->twoColumnWidth() >= m_pages->neededWidth());
}

void MainWindow::closeEvent(QCloseEvent *e) {
  // A remote line is hung up first; the window closes when it is down.
  if (m_remote->holdClose()) {
    e->ignore();
    return;
  }
  closingSequence();
  e->accept();
}

void MainWindow::closeWithoutQuestion() {
  m_unattendedClose = true;
  close();
}

// ---------------------------------------------------------------- start-up and closing

void MainWindow::startUp() {
  action(QStringLiteral("Readparameters1"))->setEnabled(false);
  action(QStringLiteral("Writeparameters1"))->setEnabled(false);
  m_params.ApplyFactoryDefaults();
  m_remote->resetImages();
  refreshViews();
  refreshQuickPanel();
  selectNode(kStartNode);
  m_document.setSaveOnClose(false);
  updateCaption();
  m_language->fillMenu();

  const QString folder = programFolder();
  m_language->setLanguageFile(folder + QStringLiteral("English.lng"));
  ConfigIni config;
  WindowGeometry logged;
  bool logging = true;
  if (config.exists()) {
    const ConfigIni::StartupValues values = config.readStartup();
    m_language->setLanguageFile(folder + values.lang);
    // The stored place, brought back onto the screen if it lies off it; a
    // move or resize lasts the session and is stored on closing.
    m_place = applyGeometry(this, values.size);
    m_placedFrame = frameOf(this);
    logged = values.size;
    logging = values.loggingOn;
  } else {
    logged = applyGeometry(this, DefaultWindowGeometry);
    m_place = logged;
    m_placedFrame = frameOf(this);
    if (!config.writeCreation(QStringLiteral("English.lng"), logged))
      m_context.showError(config.errorString());
  }

  settlePlace();

  if (logging)
    m_logSwitch->start(CommLog::StartVariant::StartUp, logged);
  if (m_language->languageFile().size() > 8)
    m_language->load();
  m_logSwitch->bindCaption();
  updateCaption();

  if (!m_options.deviceUri.isEmpty())
    startDevice();
  else
    m_timer2->start(kFirstTickMs);
  updateIdentityDisplay();

  if (!m_options.arguments.isEmpty())
    m_files->openFromCommandLine(m_options.arguments.first());
}

void MainWindow::startDevice() {
  QString error;
  if (!m_device->open(m_options.deviceUri, &error)) {
    m_status->setField(UsbField, QStringLiteral("USB: ") + LinkStatusNone);
    m_context.showError(error);
    m_timer2->start(kFirstTickMs);
    return;
  }
  m_device->start(kFirstTickMs);
  applyLinkState();
}

void MainWindow::closingSequence() {
  m_timer2->stop();
  if (!m_unattendedClose && m_context.prompts->ask(this, m_texts.message(45), m_texts.message(44), false)) {
    m_document.setSaveOnClose(true);
    m_files->saveAs();
  }
  ConfigIni config;
  if (!config.writeClosing(m_language->languageFile(), m_log.LoggingOn(), geometryOf(this))) {
    if (m_unattendedClose)
      qWarning("%s", qPrintable(config.errorString()));
    else
      m_context.showError(config.errorString());
  }
  if (m_log.LoggingOn())
    m_log.StopLog(CommLog::StopVariant::Closing);
  m_device->end();
}

} // namespace tolmaset
