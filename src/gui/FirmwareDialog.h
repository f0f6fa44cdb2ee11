#pragma once
// The firmware upgrade dialog (TForm4): open a HEX file, write it to the
// communicator's loader, watch the frames go, read the firmware log.
//
// The transfer is an engine stepped by Timer1 (an EngineRunner) from the
// port's data-ready notification and its deadlines, so the window stays
// responsive through the whole run. Message boxes and the open dialog go
// through Prompts.
//
// The main window's "Firmware upgrade" command hands it the port while the
// local link steps aside (its poll and information tick), and shows it
// modally over the window:
//   session.runExclusive([&](BytePort &port, const Clock &clock, bool newFirmware) {
//     FirmwareDialog dialog(port, clock, texts, log, config, prompts, newFirmware, window);
//     dialog.exec();
//   });

#include "firmware/FirmwareTransfer.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tolmaset {

class BytePort;
class Clock;
class CommLog;
class ConfigIni;
class EngineRunner;
class LanguageTable;
class Prompts;

class FirmwareDialog : public QDialog {
  Q_OBJECT
public:
  // log may be nullptr (no communication log). newFirmware: the
  // communicator runs firmware 3.8 or later, so "F" goes before "x".
  FirmwareDialog(BytePort &port, const Clock &clock, const LanguageTable &texts, CommLog *log,
                 ConfigIni &config, Prompts &prompts, bool newFirmware, QWidget *parent = nullptr);
  ~FirmwareDialog() override;

  void setNewFirmware(bool on) { m_newFirmware = on; }
  bool newFirmware() const { return m_newFirmware; }
  FirmwareTransfer &transfer() { return *m_transfer; }
  EngineRunner &timer() { return *m_runner; }
  QString hexPath() const { return m_hexPath; }

  // The buttons' actions, also for tests.
  void openFile();
  void writeFirmware();
  // The firmware log of the ended run is all in the log view.
  bool logShown() const;

protected:
  void showEvent(QShowEvent *e) override;
  void done(int r) override;
  void keyPressEvent(QKeyEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void linkOpened();
  void updateProgress();
  void finished(FirmwareTransfer::Ending e);
  void logLine(const QString &line);
  void fillLogSlice();
  void setStatusTone(int tone);
  void showCounters();

  const LanguageTable &m_texts;
  CommLog *m_log;
  ConfigIni &m_config;
  Prompts &m_prompts;
  bool m_newFirmware;
  std::unique_ptr<FirmwareTransfer> m_transfer;
  std::unique_ptr<EngineRunner> m_runner;
  const Clock &m_clock;

  QString m_hexPath;
  QStringList m_lines; // the loaded text
  int m_loadedLength = 0;
  bool m_linkShown = false;
  bool m_closed = true;

  QPushButton *m_open;
  QPushButton *m_write;
  QPushButton *m_cancel;
  QListWidget *m_fileList;
  QLabel *m_fileName;
  QLabel *m_status;
  QLabel *m_title;
  QLabel *m_frameLabel;
  QLabel *m_byteLabel;
  QLabel *m_timeLeft;
  QProgressBar *m_coarse;
  QProgressBar *m_fine;
  QPlainTextEdit *m_logView;
  QTimer *m_redraw = nullptr; // coalesces the counters' redraws
  QTimer *m_fill = nullptr;   // fills the log view slice by slice
  QStringList m_pendingLog;
  qsizetype m_pendingAt = 0;
  int m_tone = 0;
};

} // namespace tolmaset
