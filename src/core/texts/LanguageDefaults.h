#pragma once
// The built-in English texts and the keys each section uses. Parameter
// captions of the Page sections and the tree node texts are not listed
// here: they come from the parameter catalogue.

#include <utility>
#include <vector>

namespace tolmaset::lang {

struct SectionDef {
  const char *name;
  std::vector<std::pair<int, int>> keyRanges; // inclusive ranges of keys in use
};

struct DefaultText {
  const char *section;
  int key;
  const char *text; // UTF-8
};

// A default taken from a value text of a catalogue entry.
struct ValueText {
  const char *section;
  int key;
  const char *param;
  int index;
};

// Sections in load order.
const std::vector<SectionDef> &sectionDefs();
const std::vector<DefaultText> &defaultTexts();
const std::vector<ValueText> &valueTexts();

} // namespace tolmaset::lang
