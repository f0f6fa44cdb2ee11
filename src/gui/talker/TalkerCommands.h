#pragma once
// The window's voice and sound commands: "Sample of tones" with its dialog,
// and the Diriru dialog, opened from the menu entry Diriru1 (shown while a
// Diriru module is attached) and by itself when the link first identifies
// one. The dialogs are made once, with the window.

#include <QObject>

class QAction;

namespace tolmaset {

class DiriruDialog;
class ToneSamplesDialog;
struct WindowContext;

class TalkerCommands : public QObject {
  Q_OBJECT
public:
  TalkerCommands(const WindowContext &ctx, QAction *sampleOfTones, QAction *diriru, QObject *parent);

  ToneSamplesDialog *toneSamples() const { return m_tones; }
  DiriruDialog *diriru() const { return m_diriru; }

  // The tone samples, when the machine has a sound output; otherwise the
  // message that it has none.
  void sampleOfTones();
  // The Diriru dialog over the window. The device link steps aside while
  // it is shown and takes up its information tick when it has closed.
  void openDiriru();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  const WindowContext &m_ctx;
  ToneSamplesDialog *m_tones;
  DiriruDialog *m_diriru;
};

} // namespace tolmaset
