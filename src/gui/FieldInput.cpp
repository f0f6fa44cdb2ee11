#include "gui/FieldInput.h"

#include "params/FieldRules.h"

namespace tolmaset {

namespace {
ExitResult fromCheck(const ExitCheck &c) {
  ExitResult r;
  r.changed = c.changed;
  r.text = c.text;
  r.index = c.value;
  r.messageKey = c.messageKey;
  r.captionKey = c.captionKey;
  r.icon = c.icon == MessageIcon::Exclamation ? Prompts::Icon::Exclamation : Prompts::Icon::Information;
  r.keepFocus = c.keepFocus;
  r.refreshConfirmPrefix = c.refreshConfirmPrefix;
  return r;
}
} // namespace

QString filterTypedText(const ParamDef &def, const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (const auto k = filterKey(def, c); k && *k != Backspace)
      out += *k;
  return out;
}

bool acceptsTyping(const ParamDef &def) {
  return def.kind == ParamKind::Text;
}

ExitResult exitText(const ParamDef &def, const QString &text) {
  return fromCheck(checkOnExit(def, 0, text));
}

ExitResult exitChoice(const ParamDef &def, int index) {
  return fromCheck(checkOnExit(def, index, QString()));
}

} // namespace tolmaset
