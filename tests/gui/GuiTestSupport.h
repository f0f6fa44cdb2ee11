#pragma once
// Scripted dialogs for the window tests: supplied paths and answers, and a
// record of every message the user would have seen.

#include "gui/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace tolmaset::test {

class FakePrompts final : public Prompts {
public:
  struct Shown {
    QString caption, text;
    Icon icon;
  };
  QStringList openAnswers; // taken from the front; empty list = cancel
  QStringList saveAnswers;
  QList<bool> askAnswers; // empty list = No
  QList<Shown> messages;
  QStringList questions;
  QList<bool> askedDefaultNo; // per question: No was the default answer
  QStringList stopQuestions;  // asked with the stop icon
  QList<FileRequest> fileRequests;
  // Runs while a message is "shown", as the user would act meanwhile.
  std::function<void(const QString &text)> whileShown;

  QString openFile(QWidget *, const FileRequest &r) override {
    fileRequests << r;
    return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
  }
  QString saveFile(QWidget *, const FileRequest &r) override {
    fileRequests << r;
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
  }
  void message(QWidget *, const QString &caption, const QString &text, Icon icon) override {
    messages << Shown{caption, text, icon};
    if (whileShown)
      whileShown(text);
  }
  bool ask(QWidget *, const QString &, const QString &text, bool defaultNo) override {
    questions << text;
    askedDefaultNo << defaultNo;
    return askAnswers.isEmpty() ? false : askAnswers.takeFirst();
  }
  bool askStop(QWidget *parent, const QString &caption, const QString &text) override {
    stopQuestions << text;
    return ask(parent, caption, text, true);
  }
  QStringList messageTexts() const {
    QStringList l;
    for (const Shown &s : messages)
      l << s.text;
    return l;
  }
};

} // namespace tolmaset::test
