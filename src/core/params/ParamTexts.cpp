/*
 * Gives an entry's caption, option and unit texts in the current language, each falling back to
 * the catalogue's English text when the language table yields an empty string.
 */
#include "params/ParamTexts.h"

#include "texts/LanguageDefaults.h"

namespace tolmaset {

TextKey valueTextKey(QStringView param, int index) {
  // Linear search of the language defaults: the first match of parameter and index wins, and no
  // match gives an invalid key.
  for (const lang::ValueText &v : lang::valueTexts())
    if (v.index == index && param == QLatin1String(v.param))
      return TextKey{v.section, v.key};
  return {};
}

QString captionText(const LanguageTable &texts, const ParamDef &d) {
  const QString t = texts.text(d.captionKey);
  return t.isEmpty() ? d.caption : t;
}

QString optionText(const LanguageTable &texts, const ParamDef &d, int index) {
  if (index < 0 || index >= d.values.size())
    return {};
  const QString t = texts.text(valueTextKey(d.key, index));
  return t.isEmpty() ? d.values.at(index) : t;
}

QString unitText(const LanguageTable &texts, const ParameterSet &p, const ParamDef &d) {
  if (!d.unitFrom.isEmpty()) {
    // The unit lists hold "sec" and "min", the language's Main 6 and 7.
    const ParamDef &list = paramByKey(d.unitFrom);
    const int index = p.value(d.unitFrom);
    if (index < 0 || index >= list.values.size())
      return {};
    // Unit list index 0 reads Main 6 and index 1 reads Main 7.
    const QString t = texts.text(QStringLiteral("Main"), 6 + index);
    return t.isEmpty() ? list.values.at(index) : t;
  }
  if (!d.unitKey.isValid())
    return {};
  return LanguageTable::asUnit(d.unitKey, texts.text(d.unitKey));
}

} // namespace tolmaset
