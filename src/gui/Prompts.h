#pragma once
// File dialogs and message boxes behind one small interface, so that tests
// can supply paths and answers and read what the user would have been told.

#include <QString>

class QWidget;

namespace tolmaset {

class Prompts {
public:
  enum class Icon { Information, Exclamation, Question, Error };

  virtual ~Prompts() = default;

  struct FileRequest {
    QString title;
    QString folder;        // starting folder
    QString filter;        // Qt filter text, ";;" between filters
    QString defaultSuffix; // "DOR"
    QString fileName;      // proposed name, may be empty
  };
  // Empty result = cancelled.
  virtual QString openFile(QWidget *parent, const FileRequest &r) = 0;
  virtual QString saveFile(QWidget *parent, const FileRequest &r) = 0;

  // A modal message with an OK button.
  virtual void message(QWidget *parent, const QString &caption, const QString &text, Icon icon) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool ask(QWidget *parent, const QString &caption, const QString &text, bool defaultNo) = 0;
  // A Yes/No question before something that must not be interrupted or
  // undone: the stop icon, No as the default.
  virtual bool askStop(QWidget *parent, const QString &caption, const QString &text) {
    return ask(parent, caption, text, true);
  }
};

// The real dialogs.
class WidgetPrompts final : public Prompts {
public:
  QString openFile(QWidget *parent, const FileRequest &r) override;
  QString saveFile(QWidget *parent, const FileRequest &r) override;
  void message(QWidget *parent, const QString &caption, const QString &text, Icon icon) override;
  bool ask(QWidget *parent, const QString &caption, const QString &text, bool defaultNo) override;
  bool askStop(QWidget *parent, const QString &caption, const QString &text) override;
};

} // namespace tolmaset
