#pragma once
// The window's side of remote programming: the "Remote" menu, the LineBox
// menu (N8, with the time of connection) and the connection menu (Connect2,
// with the keep-alive counter), the connect, read, write and compare
// dialogs, and the window's remote mode. The connection is a
// RemoteConnection stepped by an EngineRunner (Timer3); a remote read or
// write takes the LineBox over with its own runner while it runs.
//
// The LineBoxes offered are the attached FTDI devices with the LineBox's
// description, or the one device a LineBox URI names (--linebox,
// TOLMASET_LINEBOX: sim:linebox, tty:PATH, ftdi:SERIAL).
//
// The window asks holdClose() before it closes: while a line is up it is
// hung up first, with the information dialog (TForm5) shown, and
// readyToClose() tells the window to close again.

#include "compare/Comparison.h"
#include "link/DeviceCommands.h"
#include "remote/RemoteConnection.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

class QAction;
class QDialog;
class QMenu;

namespace tolmaset {

class BytePort;
class CompareDialog;
class ConnectDialog;
class RemoteReadDialog;
class RemoteWriteDialog;
class TransferDialog;
struct TransferHost;
class EngineRunner;
class RemoteTransfer;
class SteadyClock;
struct WindowContext;

class RemoteControl : public QObject {
  Q_OBJECT
public:
  // uri: the LineBox the user named; empty or "ftdi:" lists the attached
  // ones. clock: nullptr for real time (tests pass a virtual one).
  RemoteControl(const WindowContext &ctx, const QString &uri, Clock *clock, QObject *parent);
  ~RemoteControl() override;

  RemoteConnection &connection() { return *m_remote; }
  const Clock &clock() const { return *m_clock; }
  ReadingImages &images();
  // Both images from the parameters as they are (start-up).
  void resetImages();
  // The engine that drives the LineBox now (the connection, or a running
  // read or write), and one step of it: for a virtual-time driver.
  Engine *activeEngine() const;
  void stepActive();

  // Menu commands, also for tests.
  void connectToCommunicator(); // Connect1
  void readData();              // readdata1
  void writeData();             // Writedata1
  void disconnectNow();         // Unconnect1
  void compare();               // Compare1

  // The service indicator as the last remote read found it (Neutral before).
  ServiceIndicator indicator() const { return m_indicator; }

  // The window is about to close: true while it must wait for a hang-up
  // (readyToClose() follows when the line is down).
  bool holdClose();

  // The LineBoxes offered now; error set when the listing failed.
  QStringList listLineBoxes(QString *error);

Q_SIGNALS:
  // Remote mode began (true) or ended: the local link steps aside meanwhile.
  void remoteModeChanged(bool on);
  // A remote read or the comparison changed the parameter set.
  void parametersChanged();
  void indicatorChanged(ServiceIndicator indicator);
  void readyToClose();

private:
  void buildMenus();
  void applyCommands();
  void onConnected();
  void onFinished(const RemoteOutcome &outcome);
  void onLineBoxOpened(const RemoteMessage &failure);
  void selectLineBox(const QString &serial);
  void resetSelection();
  void showRemoteMessage(const RemoteMessage &m);
  Clock *portClock() const;
  std::unique_ptr<BytePort> portFor(const QString &serial, QString *error);
  void runTransferDialog(TransferDialog &dialog);
  TransferHost transferHost();
  QAction *action(const char *name) const;

  const WindowContext &m_ctx;
  QString m_uri;
  std::unique_ptr<SteadyClock> m_ownClock;
  Clock *m_clock;
  std::unique_ptr<RemoteConnection> m_remote;
  std::unique_ptr<EngineRunner> m_runner;
  std::unique_ptr<ReadingImages> m_images;
  ConnectDialog *m_connectDialog = nullptr;
  RemoteReadDialog *m_readDialog = nullptr;
  RemoteWriteDialog *m_writeDialog = nullptr;
  CompareDialog *m_compareDialog = nullptr;
  RemoteTransfer *m_transfer = nullptr; // a read or write that owns the LineBox now
  EngineRunner *m_transferRunner = nullptr;
  QMenu *m_lineBoxMenu = nullptr;    // N8
  QMenu *m_connectionMenu = nullptr; // Connect2
  QAction *m_timeItem = nullptr;     // imeofconnection1
  QAction *m_counterItem = nullptr;  // Numberofrepeat1
  QString m_lastSerial;              // the LineBox selected last (N8's caption)
  ServiceIndicator m_indicator = ServiceIndicator::Neutral;
  bool m_remoteMode = false;
  bool m_closing = false; // hanging up for the window to close
  QPointer<QDialog> m_info;
};

} // namespace tolmaset
