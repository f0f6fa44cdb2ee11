/*
 * Builds the editing control for one parameter: createField picks a combo box, a radio-button
 * group, a check box or a line edit by the definition's kind, names it and loads its value. Each
 * field writes what the user does straight into the parameter set and then calls userEdited.
 * refresh only sets the control, through calls that do not fire the user-edit signals, so loading
 * a value is never taken for an edit. Choice and text fields also check their value when focus
 * leaves for another control; they may rewrite it, show a rule message through the prompts and
 * pull focus back.
 */
#include "gui/ParamFields.h"

#include "gui/FieldInput.h"
#include "params/FieldRules.h"
#include "params/ParamTexts.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace tolmaset {

namespace {

// Focus that leaves for another control of the window; not a window switch
// or the control's own popup, which the user does not mean as leaving.
bool isLeaving(QEvent *e) {
  if (e->type() != QEvent::FocusOut)
    return false;
  const auto reason = static_cast<QFocusEvent *>(e)->reason();
  // A window switch arrives as ActiveWindowFocusReason, and opening a popup (such as the combo
  // box's own list) as PopupFocusReason; neither runs the exit check.
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

bool isTypedCharacter(QEvent *e) {
  if (e->type() != QEvent::KeyPress)
    return false;
  auto *k = static_cast<QKeyEvent *>(e);
  // Shift is not excluded, so capitals count as typed; shortcuts with Ctrl, Alt or Meta pass
  // through.
  if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  const QString t = k->text();
  // Arrow, Tab and similar keys carry empty or non-printable text, so list navigation keeps
  // working.
  return !t.isEmpty() && t.at(0).isPrint();
}

void keepFocusOn(QWidget *w) {
  // The widget may be destroyed before the deferred call runs; the guard turns the call into a
  // no-op then.
  QPointer<QWidget> guard(w);
  // Queued to the event loop so it runs after the focus change in progress has finished; setting
  // focus inside the focus-out handler would be undone by that change.
  QTimer::singleShot(0, w, [guard] {
    if (guard)
      guard->setFocus(Qt::OtherFocusReason);
  });
}

// ---- Choice: a list the user picks from, never types into.
class ChoiceField final : public ParamField {
public:
  ChoiceField(const ParamDef &def, FieldContext &ctx, QWidget *parent) : ParamField(def, ctx, parent) {
    m_box = new QComboBox(parent);
    m_box->setEditable(false);
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_box->setMaxVisibleItems(16);
    m_box->installEventFilter(this);
    // Only a list of exactly the two values "sec" and "min", in that order, is treated as a unit
    // list.
    const bool unitList = def.values.size() == 2 && def.values.at(0) == QLatin1String("sec") &&
                          def.values.at(1) == QLatin1String("min");
    m_box->addItems(def.values);
    if (unitList) {
      // The only lists a language file may translate: seconds and minutes.
      for (int i = 0; i < 2; ++i)
        ctx.texts->bind(m_box, QStringLiteral("Main"), 6 + i, [this, i](const QString &t) {
          m_box->setItemText(i, t.isEmpty() ? m_def->values.at(i) : t);
        });
    }
    // activated fires only on a user choice, not on setCurrentIndex, so refresh cannot trigger an
    // edit.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
      m_ctx.params->setValue(m_def->key, index);
      userEdited();
    });
  }
  QWidget *widget() const override { return m_box; }
  void refresh() override {
    const int v = m_ctx.params->value(m_def->key);
    const QSignalBlocker block(m_box);
    // A value outside the list shows no selection: value 5 in a three-item list leaves the box
    // blank.
    m_box->setCurrentIndex(v >= 0 && v < m_box->count() ? v : -1);
  }

protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    // Swallowing printable keys stops the combo box from jumping to an item by its first letter.
    if (o == m_box && isTypedCharacter(e))
      return true; // the value is chosen from the list only
    if (o == m_box && isLeaving(e)) {
      // A box showing no text is checked as index -1, meaning nothing chosen.
      const ExitCheck r = checkOnExit(
          *m_def, m_box->currentText().trimmed().isEmpty() ? -1 : m_box->currentIndex(), QString());
      // When the check corrects the value, refresh shows the correction and the edit is reported.
      if (r.changed) {
        m_ctx.params->setValue(m_def->key, r.value);
        refresh();
        userEdited();
      } else if (r.refreshConfirmPrefix) {
        userEdited(); // the confirm prefix follows the field when it is left
      }
      if (r.hasMessage())
        showRuleMessage(r);
      if (r.keepFocus)
        keepFocusOn(m_box);
    }
    return ParamField::eventFilter(o, e);
  }

private:
  QComboBox *m_box;
};

// ---- Option: exclusive radio buttons in a titled group.
class OptionField final : public ParamField {
public:
  OptionField(const ParamDef &def, FieldContext &ctx, QWidget *parent, bool quickCopy)
      : ParamField(def, ctx, parent) {
    m_box = new QGroupBox(parent);
    auto *lay = new QVBoxLayout(m_box);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(2);
    m_group = new QButtonGroup(this);
    // Quick-panel copies wrap option captions at 44 characters, page fields at 54.
    const int wrapAt = quickCopy ? 44 : 54;
    for (int i = 0; i < def.values.size(); ++i) {
      auto *b = new QRadioButton(wrapCaption(def.values.at(i), wrapAt), m_box);
      // Each button is named after its field plus its index, e.g. "qp_<key>_2" for the third
      // option of a quick-panel copy.
      b->setObjectName(objectNameFor(def.key, quickCopy) + QLatin1Char('_') + QString::number(i));
      b->setToolTip(def.values.at(i));
      if (const TextKey k = valueTextKey(def.key, i); k.isValid())
        ctx.texts->bind(b, k, [b, fixed = def.values.at(i), wrapAt](const QString &t) {
          const QString caption = t.isEmpty() ? fixed : t;
          b->setText(wrapCaption(caption, wrapAt));
          b->setToolTip(caption);
        });
      m_group->addButton(b, i);
      lay->addWidget(b);
      // Options beyond those offered are kept when read, never shown.
      if (def.offeredOptions >= 0 && i >= def.offeredOptions)
        b->setVisible(false);
    }
    ctx.texts->bind(m_box, def.captionKey, [this](const QString &t) {
      if (!m_box->property("untitled").toBool()) // a quick-panel group already names it
        m_box->setTitle(t.isEmpty() ? m_def->caption : t);
    });
    // Without a caption key the definition's caption is set as the title directly.
    if (!def.captionKey.isValid())
      m_box->setTitle(def.caption);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
      m_ctx.params->setValue(m_def->key, id);
      userEdited();
    });
  }
  QWidget *widget() const override { return m_box; }
  QGroupBox *group() const { return m_box; }
  void refresh() override {
    const int v = m_ctx.params->value(m_def->key);
    // An out-of-range value gives a null button, so no option ends up checked.
    QAbstractButton *b = m_group->button(v);
    if (b && !b->isHidden()) {
      b->setChecked(true);
      return;
    }
    // An exclusive group cannot have every button unchecked, so exclusivity is dropped while
    // clearing them.
    m_group->setExclusive(false);
    for (QAbstractButton *x : m_group->buttons())
      x->setChecked(false);
    m_group->setExclusive(true);
    // A value naming a hidden option, e.g. 3 when only three are offered, leaves every visible
    // button unchecked while the hidden button 3 holds the value.
    if (b)
      b->setChecked(true); // kept, though not visible
  }

private:
  QGroupBox *m_box;
  QButtonGroup *m_group;
};

// ---- Flag: a check box.
class FlagField final : public ParamField {
public:
  FlagField(const ParamDef &def, FieldContext &ctx, QWidget *parent, const QString &caption)
      : ParamField(def, ctx, parent) {
    m_box = new QCheckBox(caption, parent);
    connect(m_box, &QCheckBox::clicked, this, [this](bool on) {
      m_ctx.params->setFlag(m_def->key, on);
      userEdited();
    });
  }
  QWidget *widget() const override { return m_box; }
  QCheckBox *box() const { return m_box; }
  void refresh() override {
    const QSignalBlocker block(m_box);
    m_box->setChecked(m_ctx.params->flag(m_def->key));
  }

private:
  QCheckBox *m_box;
};

// ---- Text: codes, the password and telephone numbers.
class TextField final : public ParamField {
public:
  TextField(const ParamDef &def, FieldContext &ctx, QWidget *parent) : ParamField(def, ctx, parent) {
    m_edit = new QLineEdit(parent);
    if (def.maxLength > 0)
      m_edit->setMaxLength(def.maxLength);
    m_edit->installEventFilter(this);
    // Without a maximum length the width is sized for 16 characters.
    const int chars = def.maxLength > 0 ? def.maxLength : 16;
    // Wide enough for the longest value, no wider: values line up and stay readable.
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (chars + 2) + 12);
    if (def.rule == TextRule::Phone)
      ctx.texts->bind(m_edit, QStringLiteral("Hint"), 8, [this](const QString &t) { m_edit->setToolTip(t); });
    // Typing and pasting take the same road: every character passes the key filter.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString &typed) {
      const QString clean = filterTypedText(*m_def, typed);
      if (clean != typed) {
        // The cursor goes where the kept part left of it ends: if the filter drops the "a" in
        // "12a3" with the cursor just after it, "12a" becomes "12" and the cursor goes to 2.
        const int cursor = filterTypedText(*m_def, typed.left(m_edit->cursorPosition())).size();
        const QSignalBlocker block(m_edit);
        m_edit->setText(clean);
        m_edit->setCursorPosition(cursor);
      }
      // Stores the control's text, which is the filtered text once it has been replaced.
      m_ctx.params->setText(m_def->key, m_edit->text());
      userEdited();
    });
  }
  QWidget *widget() const override { return m_edit; }
  void refresh() override {
    const QString t = m_ctx.params->text(m_def->key);
    // Setting only a differing text keeps the cursor and selection while the user types.
    if (m_edit->text() != t) {
      const QSignalBlocker block(m_edit);
      m_edit->setText(t);
    }
  }

protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == m_edit && isLeaving(e)) {
      // Text fields are checked on their text; the index argument is unused here and passed as 0.
      const ExitCheck r = checkOnExit(*m_def, 0, m_edit->text());
      if (r.changed) {
        m_ctx.params->setText(m_def->key, r.text);
        refresh();
        userEdited();
      }
      if (r.hasMessage())
        showRuleMessage(r);
      if (r.keepFocus)
        keepFocusOn(m_edit);
    }
    return ParamField::eventFilter(o, e);
  }

private:
  QLineEdit *m_edit;
};

} // namespace

ParamField::ParamField(const ParamDef &def, FieldContext &ctx, QObject *parent)
    : QObject(parent), m_def(&def), m_ctx(ctx) {}

QString ParamField::objectNameFor(const QString &key, bool quickCopy) {
  // The "qp_" prefix gives the quick-panel copy of a key a name distinct from the page field's.
  return quickCopy ? QStringLiteral("qp_") + key : key;
}

void ParamField::showRuleMessage(const ExitCheck &check) {
  // Every icon other than Exclamation is shown as Information.
  const Prompts::Icon icon =
      check.icon == MessageIcon::Exclamation ? Prompts::Icon::Exclamation : Prompts::Icon::Information;
  m_ctx.prompts->message(m_ctx.window, m_ctx.texts->message(check.captionKey),
                         m_ctx.texts->message(check.messageKey), icon);
}

ParamField *createField(const ParamDef &def, FieldContext &ctx, QWidget *parent, bool quickCopy) {
  ParamField *f = nullptr;
  switch (def.kind) {
  case ParamKind::Choice:
    f = new ChoiceField(def, ctx, parent);
    break;
  case ParamKind::Option:
    f = new OptionField(def, ctx, parent, quickCopy);
    break;
  case ParamKind::Flag: {
    // The caption is taken from the current text table at creation, then bound so it follows a
    // language switch.
    auto *ff = new FlagField(def, ctx, parent, captionText(ctx.texts->table(), def));
    QCheckBox *box = ff->box();
    ctx.texts->bind(box, def.captionKey,
                    [box, d = &def](const QString &t) { box->setText(t.isEmpty() ? d->caption : t); });
    f = ff;
    break;
  }
  case ParamKind::Text:
    f = new TextField(def, ctx, parent);
    break;
  default:
    // An unknown kind creates nothing and returns nullptr, so callers must check the result.
    return nullptr;
  }
  f->widget()->setObjectName(ParamField::objectNameFor(def.key, quickCopy));
  // The control gets the plain name and the field object the same name with a "field_" prefix, so
  // both can be found by key.
  f->setObjectName(QStringLiteral("field_") + ParamField::objectNameFor(def.key, quickCopy));
  // Loads the current value at once, so a new control never shows an empty state.
  f->refresh();
  return f;
}

QString wrapCaption(const QString &text, int maxChars) {
  // Text that fits is returned untouched, repeated spaces included.
  if (text.size() <= maxChars)
    return text;
  QStringList lines;
  QString line;
  for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // Breaks before a word that would overflow: with maxChars 10, "Alarm on line fault" gives
    // "Alarm on" and "line fault", since 4 + 1 + 5 is exactly 10. A single word longer than
    // maxChars stays whole on its own line.
    if (!line.isEmpty() && line.size() + 1 + word.size() > maxChars) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
  }
  if (!line.isEmpty())
    lines << line;
  // Repeated spaces between words collapse to one in the wrapped result.
  return lines.join(QLatin1Char('\n'));
}

} // namespace tolmaset
