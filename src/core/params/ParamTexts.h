#pragma once
// How an entry reads in the current language: the caption, option and unit
// texts that the pages, the printed report and the CLI show for it.

#include "params/ParameterSet.h"
#include "texts/LanguageTable.h"

namespace tolmaset {

// The language key of an option's caption, where the language table has one.
TextKey valueTextKey(QStringView param, int index);

// The caption's language text; the English caption while that text is empty.
QString captionText(const LanguageTable &texts, const ParamDef &d);

// The caption of option `index` (language text where there is one), empty
// for an index outside the options.
QString optionText(const LanguageTable &texts, const ParamDef &d, int index);

// The unit word after a choice's value: its own unit ("sec", "hrs"), or the
// selected item of the unit list it takes its unit from (Oio1 -> Ots1);
// empty when it has none.
QString unitText(const LanguageTable &texts, const ParameterSet &p, const ParamDef &d);

} // namespace tolmaset
