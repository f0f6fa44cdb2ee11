/*
 * Runs whole strings through the per-key rules of FieldRules: kept or translated characters stay,
 * while refused ones and Backspace results are dropped.
 */
#include "gui/FieldInput.h"

#include "params/FieldRules.h"

namespace tolmaset {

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

} // namespace tolmaset
