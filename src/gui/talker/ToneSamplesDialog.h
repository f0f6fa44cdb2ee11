#pragma once
// The tone samples dialog (TForm6): one button per signalling tone of the
// communicator and Cancel (Button13). A tone plays without holding up the
// window; the tone buttons are off until it has ended. Every press writes
// "play: " and the file's full name to the communication log, also for a
// file that is missing (which then plays nothing and says nothing).

#include <QDialog>
#include <QList>

class QPushButton;

namespace tolmaset {

class AudioPlayer;
struct WindowContext;

class ToneSamplesDialog : public QDialog {
  Q_OBJECT
public:
  explicit ToneSamplesDialog(const WindowContext &ctx, QWidget *parent = nullptr);
  ~ToneSamplesDialog() override;

  // Replaces the player (tests stand in for the sound output); the dialog owns it.
  void setPlayer(AudioPlayer *player);
  AudioPlayer &player() const { return *m_player; }
  // Plays the tone of the toneSamples() entry i.
  void playTone(int i);

protected:
  void showEvent(QShowEvent *e) override;
  void done(int r) override;

private:
  void setTonesEnabled(bool on);

  const WindowContext &m_ctx;
  AudioPlayer *m_player = nullptr;
  QList<QPushButton *> m_tones; // in toneSamples() order
  QPushButton *m_cancel;
};

} // namespace tolmaset
