/*
 * Runs remote programming for the main window. It owns a RemoteConnection stepped by an
 * EngineRunner, the connect dialog, and the read, write and compare dialogs, which it creates on
 * first use, and it wires the window's existing menu actions to them. Engine callbacks are
 * re-posted as queued calls, so dialogs and messages act only after the engine's step has
 * returned. applyCommands then copies the connection's allowed commands into enabled actions and
 * visible menus, and signals any change of remote mode. A read or write borrows the LineBox from
 * the connection's runner through TransferHost, and holdClose starts a hang-up whose onFinished
 * emits readyToClose.
 */
#include "gui/remote/RemoteControl.h"

#include "app/ConfigIni.h"
#include "device/LineBoxList.h"
#include "device/PortFactory.h"
#include "gui/TextBinder.h"
#include "gui/WindowContext.h"
#include "gui/remote/CompareDialog.h"
#include "gui/remote/ConnectDialog.h"
#include "gui/remote/TransferDialogs.h"
#include "link/EngineRunner.h"
#include "params/ParameterSet.h"

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tolmaset {

namespace {

// Section names for the text table; each lookup pairs one of them with a numeric key.
const QString kRemote = QStringLiteral("Remote");
const QString kMenu = QStringLiteral("Menu");

// "ftdi:" alone (or nothing) means the LineBoxes attached, as listed.
bool listsAttached(const QString &uri) {
  const QString u = uri.trimmed();
  // The comparison ignores case, so "FTDI:" and " ftdi: " also list the attached LineBoxes, while
  // "ftdi:A1" names one.
  return u.isEmpty() || u.compare(QLatin1String("ftdi:"), Qt::CaseInsensitive) == 0;
}

} // namespace

RemoteControl::RemoteControl(const WindowContext &ctx, const QString &uri, Clock *clock, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_uri(uri.trimmed()), m_clock(clock) {
  // With no clock given, the controller owns a SteadyClock; portClock() then returns nullptr, so
  // ports keep their own time.
  if (!m_clock) {
    m_ownClock = std::make_unique<SteadyClock>();
    m_clock = m_ownClock.get();
  }
  m_remote = std::make_unique<RemoteConnection>(*m_clock, ctx.log);
  m_runner = std::make_unique<EngineRunner>(*m_remote, *m_clock);
  m_runner->setObjectName(QStringLiteral("Timer3"));
  m_images = std::make_unique<ReadingImages>();

  RemoteConnection::Callbacks cb;
  cb.stateChanged = [this] { applyCommands(); };
  // Trace lines reach the dialog only while it is shown; lines arriving at any other time are
  // dropped.
  cb.trace = [this](const QByteArray &line) {
    if (m_connectDialog->isVisible())
      m_connectDialog->addTrace(line);
  };
  // What the user sees of an outcome waits until the engine's step is over.
  cb.lineBoxOpened = [this](const RemoteMessage &failure) {
    // The failure is captured by value, because the queued lambda runs on a later pass of the
    // event loop.
    QMetaObject::invokeMethod(
        this, [this, failure] { onLineBoxOpened(failure); }, Qt::QueuedConnection);
  };
  cb.connected = [this] {
    QMetaObject::invokeMethod(
        this, [this] { onConnected(); }, Qt::QueuedConnection);
  };
  cb.finished = [this](const RemoteOutcome &o) {
    QMetaObject::invokeMethod(
        this, [this, o] { onFinished(o); }, Qt::QueuedConnection);
  };
  m_remote->setCallbacks(std::move(cb));

  // The connect dialog is created once, parented to the window, and deleted explicitly in the
  // destructor.
  m_connectDialog = new ConnectDialog(*m_remote, *ctx.texts, ctx.window);
  connect(m_connectDialog, &ConnectDialog::selectRequested, this, &RemoteControl::selectLineBox);

  // The menus must exist before applyCommands, which sets the title and visibility of
  // m_lineBoxMenu and m_connectionMenu.
  buildMenus();
  m_runner->start();
  applyCommands();
}

RemoteControl::~RemoteControl() {
  // The dialogs' engines work on the connection: they go first.
  delete m_readDialog;
  delete m_writeDialog;
  delete m_compareDialog;
  delete m_connectDialog;
  // After the body, the unique_ptr members are destroyed in reverse declaration order: images,
  // runner, connection, own clock. The clock therefore outlives everything that uses it.
  m_runner->stop();
}

void RemoteControl::buildMenus() {
  TextBinder &texts = *m_ctx.texts;
  QMenuBar *bar = m_ctx.window->menuBar();
  // The LineBox chosen, with the time of connection.
  m_lineBoxMenu = bar->addMenu(QString());
  m_lineBoxMenu->setObjectName(QStringLiteral("N8"));
  m_lineBoxMenu->menuAction()->setObjectName(QStringLiteral("N8"));
  m_timeItem = m_lineBoxMenu->addAction(QString());
  m_timeItem->setObjectName(QStringLiteral("imeofconnection1"));
  texts.bind(m_timeItem, kRemote, 53, [this](const QString &t) { m_timeItem->setText(t); });
  // Hidden until the connection's commands set lineBoxMenu.
  m_lineBoxMenu->menuAction()->setVisible(false);
  // The time text is rebuilt each time the menu opens, so it shows the connection time as it is
  // then.
  connect(m_lineBoxMenu, &QMenu::aboutToShow, this, [this] {
    m_timeItem->setText(m_ctx.texts->text(kMenu, 65) + QStringLiteral(":  ") +
                        m_remote->connectionTimeText());
  });
  // The connection, with the count of keep-alive cycles.
  m_connectionMenu = bar->addMenu(QString());
  m_connectionMenu->setObjectName(QStringLiteral("Connect2"));
  m_connectionMenu->menuAction()->setObjectName(QStringLiteral("Connect2"));
  texts.bind(m_connectionMenu, kMenu, 47, [this](const QString &t) { m_connectionMenu->setTitle(t); });
  m_counterItem = m_connectionMenu->addAction(QString());
  m_counterItem->setObjectName(QStringLiteral("Numberofrepeat1"));
  texts.bind(m_counterItem, kRemote, 51, [this](const QString &t) { m_counterItem->setText(t); });
  m_connectionMenu->menuAction()->setVisible(false);
  // The keep-alive count is refreshed both when the menu opens and when its item is clicked.
  auto showCounter = [this] {
    m_counterItem->setText(m_ctx.texts->text(kRemote, 52) + QLatin1Char(' ') +
                           QString::number(m_remote->keepAliveCycles()));
  };
  connect(m_connectionMenu, &QMenu::aboutToShow, this, showCounter);
  connect(m_counterItem, &QAction::triggered, this, showCounter);

  // These actions already belong to the window; action() finds each one by object name.
  connect(action("Connect1"), &QAction::triggered, this, &RemoteControl::connectToCommunicator);
  connect(action("readdata1"), &QAction::triggered, this, &RemoteControl::readData);
  connect(action("Writedata1"), &QAction::triggered, this, &RemoteControl::writeData);
  connect(action("Unconnect1"), &QAction::triggered, this, &RemoteControl::disconnectNow);
  connect(action("Compare1"), &QAction::triggered, this, &RemoteControl::compare);
}

QAction *RemoteControl::action(const char *name) const {
  // The search covers all descendants of the window, so the action may sit in any submenu.
  QAction *a = m_ctx.window->findChild<QAction *>(QLatin1String(name));
  Q_ASSERT(a);
  return a;
}

ReadingImages &RemoteControl::images() {
  return *m_images;
}

void RemoteControl::resetImages() {
  *m_images = ReadingImages::of(*m_ctx.params);
}

// A simulated LineBox keeps its own time unless the program's time is
// virtual: then it is driven by the same clock.
Clock *RemoteControl::portClock() const {
  // A nullptr result lets a simulated port keep its own time. Only a clock passed in by the caller
  // (virtual time) is shared.
  return m_ownClock ? nullptr : m_clock;
}

Engine *RemoteControl::activeEngine() const {
  // m_transfer is set by TransferHost::running while a read or write holds the LineBox; otherwise
  // the connection is the engine.
  return m_transfer ? static_cast<Engine *>(m_transfer) : static_cast<Engine *>(m_remote.get());
}

void RemoteControl::stepActive() {
  // The transfer is stepped only when both it and its runner are recorded; otherwise the
  // connection's runner steps.
  if (m_transfer && m_transferRunner)
    m_transferRunner->stepNow();
  else
    m_runner->stepNow();
}

// ------------------------------------------------------------------ state

void RemoteControl::applyCommands() {
  const RemoteCommands c = m_remote->commands();
  const bool idle = m_remote->state() == RemoteConnection::State::Idle;
  // Connect1 also requires Idle and no pending close, which mirrors the guard at the top of
  // connectToCommunicator.
  action("Connect1")->setEnabled(c.connect && idle && !m_closing);
  action("readdata1")->setEnabled(c.readData);
  action("Writedata1")->setEnabled(c.writeData);
  action("Unconnect1")->setEnabled(c.disconnect);
  action("Compare1")->setEnabled(c.compare);
  m_connectionMenu->menuAction()->setVisible(c.connectionMenu);
  // The title is reapplied on every call, so the empty serial left by resetSelection shows at
  // once.
  m_lineBoxMenu->setTitle(m_lastSerial);
  m_lineBoxMenu->menuAction()->setVisible(c.lineBoxMenu);
  // The dialog is refreshed only while it is visible; prepare resets it before each showing.
  if (m_connectDialog->isVisible())
    m_connectDialog->refresh();
  // The signal is emitted only on a change, so repeated calls with the same mode stay silent.
  if (m_remote->remoteMode() != m_remoteMode) {
    m_remoteMode = m_remote->remoteMode();
    Q_EMIT remoteModeChanged(m_remoteMode);
  }
}

void RemoteControl::showRemoteMessage(const RemoteMessage &m) {
  QString text = m.text(m_ctx.texts->table());
  text.remove(QStringLiteral("\r\n")); // a quoted command keeps its line end
  m_ctx.prompts->message(m_ctx.window, applicationTitle(), text, Prompts::Icon::Exclamation);
}

void RemoteControl::resetSelection() {
  m_lastSerial.clear();
  // The menu is also cleared at once rather than waiting for the next applyCommands.
  m_lineBoxMenu->setTitle(QString());
}

// ------------------------------------------------------------------ LineBox

QStringList RemoteControl::listLineBoxes(QString *error) {
  if (listsAttached(m_uri))
    return tolmaset::listLineBoxes(error).offered();
  // A LineBox named on the command line is the one offered.
  const DeviceUri named = splitDeviceUri(m_uri);
  // A "sim" URI must simulate a LineBox. "sim:linebox" passes (case ignored), while "sim:other"
  // returns an empty list with the error set.
  if (named.scheme == QLatin1String("sim") &&
      !named.rest.startsWith(QLatin1String("linebox"), Qt::CaseInsensitive)) {
    if (error)
      *error = tr("%1 is no LineBox (sim:linebox simulates one)").arg(m_uri);
    return {};
  }
  // The port lives only for this call; its serial becomes the single entry offered.
  std::unique_ptr<BytePort> port = createPort(m_uri, error, portClock());
  return port ? QStringList{port->serial()} : QStringList();
}

std::unique_ptr<BytePort> RemoteControl::portFor(const QString &serial, QString *error) {
  // With the attached listing, serial "A1" opens "ftdi:A1". A named URI is opened as given,
  // whatever the serial.
  return createPort(listsAttached(m_uri) ? QStringLiteral("ftdi:") + serial : m_uri, error, portClock());
}

void RemoteControl::connectToCommunicator() {
  // Only an idle connection can start a new attempt, and not while the window is waiting to close.
  if (m_remote->state() != RemoteConnection::State::Idle || m_closing)
    return;
  m_remote->releaseLineBox(); // the listing starts from a closed LineBox
  QString error;
  const QStringList offered = listLineBoxes(&error);
  // An empty list without an error means nothing is attached; with an error, the listing itself
  // failed.
  if (offered.isEmpty()) {
    resetSelection();
    if (error.isEmpty())
      showRemoteMessage({RemoteMessage::Kind::LineBoxNotConnected, {}});
    else
      m_ctx.showError(error); // the listing failed, or the LineBox named is none
    return;
  }
  // Remote programming begins before the dialog is prepared, so its first refresh sees the new
  // state.
  m_remote->beginRemoteProgramming(m_lastSerial);
  // A non-empty result is the serial chosen last time that is no longer offered; the message about
  // it is shown here.
  const QString missing =
      m_connectDialog->prepare(offered, m_lastSerial, m_ctx.params->text(QStringLiteral("Pass")));
  applyCommands();
  m_ctx.window->activateWindow();
  if (!missing.isEmpty())
    showRemoteMessage({RemoteMessage::Kind::LineBoxMissing, missing});
  // Blocks until the dialog ends, through connection, a Cancel, or a finished attempt.
  m_ctx.execCentred(*m_connectDialog);
  // A dialog left with no open LineBox and no remote mode clears the remembered serial and tells
  // the user nothing was selected.
  if (!m_remote->lineBoxOpen() && !m_remote->remoteMode()) {
    resetSelection();
    showRemoteMessage({RemoteMessage::Kind::NotSelected, {}});
  }
  applyCommands();
}

void RemoteControl::selectLineBox(const QString &serial) {
  // The serial is recorded before opening, so the LineBox menu shows it even if the open fails.
  m_lastSerial = serial;
  QString error;
  std::unique_ptr<BytePort> port = portFor(serial, &error);
  // A failure to create or select the port is reported directly, not queued. A successful open is
  // reported later through the lineBoxOpened callback.
  if (!port || !m_remote->selectLineBox(std::move(port)))
    onLineBoxOpened({RemoteMessage::Kind::OpenFailed, serial});
  applyCommands();
}

void RemoteControl::onLineBoxOpened(const RemoteMessage &failure) {
  if (failure.isValid())
    showRemoteMessage(failure);
  m_connectDialog->lineBoxOpened(failure);
  applyCommands();
}

void RemoteControl::onConnected() {
  if (m_connectDialog->isVisible())
    m_connectDialog->done(QDialog::Accepted);
  applyCommands();
}

void RemoteControl::onFinished(const RemoteOutcome &outcome) {
  // The commands are refreshed first, so the dialog and menus reflect the finished state before
  // any message blocks.
  applyCommands();
  // An attempt that gave up the LineBox ends the dialog as its first Cancel does.
  if (m_connectDialog->isVisible() && !m_remote->lineBoxOpen())
    m_connectDialog->done(QDialog::Rejected);
  // While closing, outcome messages are suppressed so the hang-up does not stop for a prompt.
  if (outcome.message.isValid() && !m_closing)
    showRemoteMessage(outcome.message);
  if (m_closing) {
    // m_closing is cleared before readyToClose, so the window's next holdClose sees an idle
    // connection and returns false.
    m_closing = false;
    if (m_info)
      m_info->hide();
    Q_EMIT readyToClose();
  }
}

void RemoteControl::disconnectNow() {
  m_remote->disconnect();
  applyCommands();
}

// ------------------------------------------------------------------ read, write, compare

void RemoteControl::runTransferDialog(TransferDialog &dialog) {
  dialog.prepare();
  m_ctx.execCentred(dialog);
  applyCommands();
}

TransferHost RemoteControl::transferHost() {
  TransferHost h;
  h.remote = m_remote.get();
  h.clock = m_clock;
  h.params = m_ctx.params;
  h.images = m_images.get();
  h.texts = m_ctx.texts;
  h.prompts = m_ctx.prompts;
  // Taking the LineBox stops the connection's runner, so only the transfer's runner steps it.
  // Giving it back restarts the connection's runner.
  h.lineBox = [this](bool take) {
    if (take)
      m_runner->stop();
    else
      m_runner->start();
  };
  // Records the running transfer and its runner for activeEngine and stepActive; a release passes
  // nullptr twice.
  h.running = [this](RemoteTransfer *t, EngineRunner *r) {
    m_transfer = t;
    m_transferRunner = r;
  };
  h.parametersChanged = [this] { Q_EMIT parametersChanged(); };
  // Keeps the indicator so indicator() returns the last value a read reported.
  h.indicatorChanged = [this](ServiceIndicator i) {
    m_indicator = i;
    Q_EMIT indicatorChanged(i);
  };
  return h;
}

void RemoteControl::readData() {
  // Reading needs an established connection; in any other state the command does nothing.
  if (m_remote->state() != RemoteConnection::State::Connected)
    return;
  // Created on first use and reused afterwards; the destructor deletes it.
  if (!m_readDialog)
    m_readDialog = new RemoteReadDialog(transferHost(), m_ctx.window);
  runTransferDialog(*m_readDialog);
}

void RemoteControl::writeData() {
  if (m_remote->state() != RemoteConnection::State::Connected)
    return;
  m_ctx.leaveEditedField();
  if (!m_writeDialog)
    m_writeDialog = new RemoteWriteDialog(transferHost(), m_ctx.window);
  runTransferDialog(*m_writeDialog);
}

void RemoteControl::compare() {
  // Both images hold a block from start-up on; a read fills them.
  if (m_images->previous.size() != ImageSize || m_images->fresh.size() != ImageSize)
    resetImages();
  if (m_images->previous.size() != ImageSize || m_images->fresh.size() != ImageSize)
    return;
  if (!m_compareDialog) {
    m_compareDialog =
        new CompareDialog(*m_images, *m_ctx.params, *m_ctx.texts, *m_ctx.prompts, m_ctx.log, m_ctx.window);
    // The comparison's parameter changes are forwarded as this object's own signal.
    connect(m_compareDialog, &CompareDialog::parametersChanged, this, &RemoteControl::parametersChanged);
  }
  m_compareDialog->prepare();
  m_ctx.execCentred(*m_compareDialog, false);
}

// ------------------------------------------------------------------ closing

bool RemoteControl::holdClose() {
  // A second close request while the hang-up runs is held as well.
  if (m_closing)
    return true;
  // With nothing running, the window may close at once.
  if (m_remote->state() == RemoteConnection::State::Idle)
    return false;
  m_closing = true;
  // A connection, an attempt or a LineBox still being opened: the line is
  // hung up before the window goes.
  if (!m_remote->closeForExit())
    m_remote->disconnect();
  // m_info is a QPointer, so it becomes null if the dialog is deleted before onFinished hides it.
  m_info = m_ctx.window->findChild<QDialog *>(QStringLiteral("TForm5"));
  if (m_info) {
    m_info->adjustSize();
    // Centres the dialog on the window; adjustSize first gives it the size its contents need.
    m_info->move(m_ctx.window->geometry().center() - m_info->rect().center());
    m_info->show();
    // Paints the dialog now instead of waiting for a later paint event.
    m_info->repaint();
  }
  // Connect1 is disabled from here on, because m_closing is set.
  applyCommands();
  return true;
}

} // namespace tolmaset
