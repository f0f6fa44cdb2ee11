/*
 * Implements the prompts with Qt dialogs. Both file dialogs are built by makeDialog and run by
 * runDialog, and they differ only in accept and file mode. ask and askStop both go through askWith
 * and differ in icon and default button.
 */
#include "gui/Prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tolmaset {

namespace {

QFileDialog *makeDialog(QWidget *parent, const Prompts::FileRequest &r) {
  // Heap-allocated; runDialog deletes it after exec returns.
  auto *d = new QFileDialog(parent, r.title, r.folder, r.filter);
  d->setDefaultSuffix(r.defaultSuffix);
  if (!r.fileName.isEmpty())
    d->selectFile(r.fileName);
  return d;
}

QString runDialog(QFileDialog *d) {
  QString result;
  // An accepted dialog with no selection also gives an empty result, the same as a cancel.
  if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
    result = d->selectedFiles().constFirst();
  delete d;
  return result;
}

QMessageBox::Icon boxIcon(Prompts::Icon icon) {
  switch (icon) {
  case Prompts::Icon::Information:
    return QMessageBox::Information;
  case Prompts::Icon::Exclamation:
    return QMessageBox::Warning;
  case Prompts::Icon::Question:
    return QMessageBox::Question;
  case Prompts::Icon::Error:
    return QMessageBox::Critical;
  }
  // Reached only for a value outside the enum.
  return QMessageBox::NoIcon;
}

} // namespace

QString WidgetPrompts::openFile(QWidget *parent, const FileRequest &r) {
  QFileDialog *d = makeDialog(parent, r);
  d->setAcceptMode(QFileDialog::AcceptOpen);
  d->setFileMode(QFileDialog::ExistingFile);
  return runDialog(d);
}

QString WidgetPrompts::saveFile(QWidget *parent, const FileRequest &r) {
  QFileDialog *d = makeDialog(parent, r);
  d->setAcceptMode(QFileDialog::AcceptSave);
  d->setFileMode(QFileDialog::AnyFile);
  // The replace question is asked by the caller, in the program's own words.
  d->setOption(QFileDialog::DontConfirmOverwrite);
  return runDialog(d);
}

void WidgetPrompts::message(QWidget *parent, const QString &caption, const QString &text, Icon icon) {
  QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, parent);
  box.exec();
}

namespace {
bool askWith(QMessageBox::Icon icon, QWidget *parent, const QString &caption, const QString &text,
             bool defaultNo) {
  QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
  // Escape and closing the box both count as No.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}
} // namespace

bool WidgetPrompts::ask(QWidget *parent, const QString &caption, const QString &text, bool defaultNo) {
  return askWith(QMessageBox::Question, parent, caption, text, defaultNo);
}

bool WidgetPrompts::askStop(QWidget *parent, const QString &caption, const QString &text) {
  // No as the default with the critical icon, whatever the caller prefers.
  return askWith(QMessageBox::Critical, parent, caption, text, true);
}

} // namespace tolmaset
