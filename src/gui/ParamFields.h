#pragma once
// Controls that show one ParameterSet entry each: a combo box for a choice,
// a group of radio buttons for an option, a check box for a flag, a line
// edit for a text. The pages and the quick panel are made of these; both
// pass user edits to the parameter at once and apply the field input rules.

#include "gui/Prompts.h"
#include "gui/TextBinder.h"
#include "params/ParameterSet.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace tolmaset {

struct ExitCheck;

// What every field needs from its window.
struct FieldContext {
  ParameterSet *params = nullptr;
  TextBinder *texts = nullptr;
  Prompts *prompts = nullptr;
  QWidget *window = nullptr;
  // Called after a user edit has been passed to the parameter.
  std::function<void(const QString &key, QObject *source)> edited;
};

class ParamField : public QObject {
  Q_OBJECT
public:
  ParamField(const ParamDef &def, FieldContext &ctx, QObject *parent);
  const ParamDef &def() const { return *m_def; }
  QString key() const { return m_def->key; }
  // The control to place in a layout.
  virtual QWidget *widget() const = 0;
  // Parameter -> control.
  virtual void refresh() = 0;

  // The widget kinds' object names carry the key ("Dial", "qp_Dial"), so
  // tests and logs find them.
  static QString objectNameFor(const QString &key, bool quickCopy);

protected:
  void userEdited() {
    if (m_ctx.edited)
      m_ctx.edited(m_def->key, this);
  }
  // The message a field's exit rule asks for.
  void showRuleMessage(const ExitCheck &check);
  const ParamDef *m_def;
  FieldContext &m_ctx;
};

// Creates the field for a Choice, Option, Flag or Text entry (nullptr for
// the others). Option captions and unit lists are bound to their texts.
ParamField *createField(const ParamDef &def, FieldContext &ctx, QWidget *parent, bool quickCopy);

// Inserts line breaks so a long caption wraps in a button that cannot wrap.
QString wrapCaption(const QString &text, int maxChars);

} // namespace tolmaset
