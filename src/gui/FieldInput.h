#pragma once
// The field input rules as the controls need them, on top of the pure rule
// functions of params/FieldRules.h.

#include "gui/Prompts.h"
#include "params/Catalogue.h"

#include <QString>

namespace tolmaset {

// A typed or pasted text passed character by character through the key
// filter of the entry: translated characters replaced, refused ones dropped.
QString filterTypedText(const ParamDef &def, const QString &text);

// Whether a typed character reaches a field at all (list fields take none).
bool acceptsTyping(const ParamDef &def);

struct ExitResult {
  bool changed = false; // value corrected
  QString text;         // corrected text (text entries)
  int index = -1;       // corrected index (choice entries)
  int messageKey = 0;   // Message key of the text to show, 0 none
  int captionKey = 0;   // Message key of its caption
  Prompts::Icon icon = Prompts::Icon::Information;
  bool keepFocus = false;
  bool refreshConfirmPrefix = false; // the field gives the first character of confirm code
};

ExitResult exitText(const ParamDef &def, const QString &text);
ExitResult exitChoice(const ParamDef &def, int index);

} // namespace tolmaset
