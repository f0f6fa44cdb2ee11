#pragma once
// The compare dialog (TForm7): the positions of the basic module's block
// where the previous reading and the new one differ, all of them or only
// the important ones, and the choice of the reading to keep. A view over
// Comparison.

#include "compare/Comparison.h"

#include <QDialog>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace tolmaset {

class CommLog;
class Prompts;
class TextBinder;

class CompareDialog : public QDialog {
  Q_OBJECT
public:
  CompareDialog(ReadingImages &images, ParameterSet &params, TextBinder &texts, Prompts &prompts,
                CommLog *log, QWidget *parent);
  ~CompareDialog() override;

  // Show: names from the current captions, both images normalised, every
  // difference listed.
  void prepare();
  QStringList shownLines() const; // the header line, then the differences

Q_SIGNALS:
  // The kept reading was decoded into the parameters.
  void parametersChanged();

protected:
  void done(int result) override;

private:
  void showList();
  void keep(bool previous);

  ReadingImages &m_images;
  ParameterSet &m_params;
  TextBinder &m_texts;
  Prompts &m_prompts;
  CommLog *m_log;
  std::unique_ptr<Comparison> m_comparison;
  QListWidget *m_list;
  bool m_open = false;
};

} // namespace tolmaset
