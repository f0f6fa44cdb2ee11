#pragma once
// The key filter as the controls need it, on top of the pure rule functions
// of params/FieldRules.h (whose exit check the controls use as it is).

#include "params/Catalogue.h"

#include <QString>

namespace tolmaset {

// A typed or pasted text passed character by character through the key
// filter of the entry: translated characters replaced, refused ones dropped.
QString filterTypedText(const ParamDef &def, const QString &text);

// Whether a typed character reaches a field at all (list fields take none).
bool acceptsTyping(const ParamDef &def);

} // namespace tolmaset
