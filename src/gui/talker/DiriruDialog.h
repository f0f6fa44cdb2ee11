#pragma once
// The Diriru dialog (TForm8): the four voice messages of the Diriru module,
// each with its file, a button to choose it, one to listen to it and one to
// write it to the module; the audio outputs; the progress of an upload and
// the file's size against the message's capacity.
//
// The upload is the DiriruUpload engine, stepped by its own runner from the
// port's data-ready notification, so the window stays responsive
// throughout. The dialog drives the port alone while it is shown: whoever
// shows it hands the port over first (DeviceSession::handOver) and takes
// it back when it has closed. The remembered files live in Config.ini
// (section PATH, AUDIO1 .. AUDIO4) and are written when it closes.

#include "talker/DiriruFiles.h"
#include "talker/DiriruUpload.h"

#include <QDialog>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tolmaset {

class AudioPlayer;
class EngineRunner;
struct WindowContext;

class DiriruDialog : public QDialog {
  Q_OBJECT
public:
  explicit DiriruDialog(const WindowContext &ctx, QWidget *parent = nullptr);
  ~DiriruDialog() override;

  // Replaces the player (tests stand in for the sound output); the dialog owns it.
  void setPlayer(AudioPlayer *player);
  AudioPlayer &player() const { return *m_player; }
  // The upload that runs or ran last; nullptr before the first.
  const DiriruUpload *upload() const { return m_upload.get(); }
  const DiriruFiles &files() const { return m_files; }

  // The buttons' actions, also for tests.
  void selectFile(DiriruMessage m);
  void play(DiriruMessage m);
  void write(DiriruMessage m);
  // The twelve buttons of the rows are enabled (nothing plays or uploads).
  bool idle() const;

protected:
  void showEvent(QShowEvent *e) override;
  void done(int r) override;

private:
  struct Row {
    QGroupBox *box = nullptr;
    QLineEdit *file = nullptr;
    QPushButton *select = nullptr;
    QPushButton *play = nullptr;
    QPushButton *write = nullptr;
    QCheckBox *amplitude = nullptr;
  };
  void buildRow(const DiriruRow &row, int index);
  void setButtonsEnabled(bool on);
  void showProgress();
  void uploadFinished(DiriruUpload::Ending e);
  // A message box once the engine step or the player's report has returned.
  void tell(const QString &text);

  const WindowContext &m_ctx;
  DiriruFiles m_files;
  std::array<Row, 4> m_rows;
  QComboBox *m_devices;
  QProgressBar *m_progress;
  QLabel *m_progressNumber;
  QLabel *m_size;
  QPushButton *m_close;
  AudioPlayer *m_player = nullptr;
  std::unique_ptr<DiriruUpload> m_upload;
  std::unique_ptr<EngineRunner> m_runner;
  bool m_closed = true;
};

} // namespace tolmaset
