#pragma once
// The remote read (TForm11) and remote write (TForm12) dialogs. Each is a
// view over its engine (RemoteRead, RemoteWrite): the group check boxes
// choose what the engine transfers, its progress and labels show how far
// it is, its messages become message boxes, and the dialog closes when the
// engine says so. The report file ("Action to file") is created in the
// program folder's reports/ unless the name field names a path.
//
// While the engine runs it drives the LineBox with its own runner; the
// connection's runner (the keep-alive) steps aside until the dialog
// closes. Closing the dialog any way ends the transfer at once and
// resumes the keep-alive.

#include "compare/Comparison.h"
#include "link/DeviceCommands.h"
#include "remote/RemoteRead.h"
#include "remote/RemoteTransfer.h"
#include "remote/RemoteWrite.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tolmaset {

class EngineRunner;
class Prompts;
class TextBinder;

// What the dialogs need from the window.
struct TransferHost {
  RemoteConnection *remote = nullptr;
  const Clock *clock = nullptr;
  ParameterSet *params = nullptr;
  ReadingImages *images = nullptr;
  TextBinder *texts = nullptr;
  Prompts *prompts = nullptr;
  // The transfer takes the LineBox from the connection (true) or gives it back.
  std::function<void(bool take)> lineBox;
  // The transfer's runner, while it runs (nullptr after): for a driver of virtual time.
  std::function<void(RemoteTransfer *running, EngineRunner *runner)> running;
  std::function<void()> parametersChanged;
  std::function<void(ServiceIndicator)> indicatorChanged;
};

class TransferDialog : public QDialog {
  Q_OBJECT
public:
  ~TransferDialog() override;

  // FormShow: a fresh engine, every group ticked, a new report file.
  void prepare();
  // The dialog's button (Read data, Write data); also for tests.
  void start();

  RemoteTransfer *transfer() const { return m_transfer.get(); }
  RemoteReport &report() { return m_report; }
  QString reportName() const;
  bool logFileTicked() const;

protected:
  TransferDialog(const TransferHost &host, RemoteReport::Kind kind, QWidget *parent);

  // The layout: the dialog's own part, then the report group, progress and buttons.
  void finishLayout(QWidget *choices, QWidget *labels, int startKey, int cancelKey, const char *logBoxName);
  void done(int result) override;

  virtual std::unique_ptr<RemoteTransfer> makeTransfer() = 0;
  virtual bool startTransfer(TransferMessage *refusal) = 0;
  virtual void showLabels() = 0;
  virtual void clearLabels() = 0;
  virtual QList<QCheckBox *> choices() const = 0;

  QLabel *label(const char *name, QWidget *parent);

  TransferHost m_host;

private:
  void openReport();
  void logFileClicked(bool ticked);
  void setControlsEnabled(bool on);
  void showProgress();
  void onFinished(const TransferOutcome &outcome);
  void releaseLineBox();

  RemoteReport::Kind m_kind;
  RemoteReport m_report;
  std::unique_ptr<RemoteTransfer> m_transfer;
  std::unique_ptr<EngineRunner> m_runner;
  QGroupBox *m_fileGroup = nullptr;
  QCheckBox *m_logFile = nullptr;
  QLineEdit *m_name = nullptr;
  QProgressBar *m_progress = nullptr;
  QPushButton *m_start = nullptr;
  QPushButton *m_cancel = nullptr;
  bool m_ready = false;  // opened: the "Log File" box reacts to clicks
  bool m_taken = false;  // the transfer holds the LineBox
  bool m_ending = false; // done() is running
};

class RemoteReadDialog : public TransferDialog {
  Q_OBJECT
public:
  RemoteReadDialog(const TransferHost &host, QWidget *parent);
  RemoteRead &read() const { return static_cast<RemoteRead &>(*transfer()); }

protected:
  std::unique_ptr<RemoteTransfer> makeTransfer() override;
  bool startTransfer(TransferMessage *refusal) override;
  void showLabels() override;
  void clearLabels() override;
  QList<QCheckBox *> choices() const override;

private:
  QList<QCheckBox *> m_groups; // groups 1..3
  QLabel *m_done = nullptr;    // Label5
  QLabel *m_current = nullptr; // Label2
};

class RemoteWriteDialog : public TransferDialog {
  Q_OBJECT
public:
  RemoteWriteDialog(const TransferHost &host, QWidget *parent);
  RemoteWrite &write() const { return static_cast<RemoteWrite &>(*transfer()); }

protected:
  std::unique_ptr<RemoteTransfer> makeTransfer() override;
  bool startTransfer(TransferMessage *refusal) override;
  void showLabels() override;
  void clearLabels() override;
  QList<QCheckBox *> choices() const override;

private:
  QList<QCheckBox *> m_groups; // groups 1..7
  QLabel *m_group = nullptr;   // Label1
  QLabel *m_step = nullptr;    // Label2
};

} // namespace tolmaset
