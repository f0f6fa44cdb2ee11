#pragma once
// The parameter catalogue: the one table that names every entry of a
// communicator configuration. Pages, printing, codecs, the CLI and the
// simulator all read it; no other list of keys exists.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace tolmaset {

enum class ParamKind {
  Choice,      // index into a fixed value list, -1 = nothing selected
  Option,      // number of the selected option of an exclusive group
  Flag,        // on / off
  Text,        // code or telephone-number text
  Placeholder, // record 74: a file record without a value
  Mirror,      // records 95 and 97: repeat another entry in the file
};

enum ModuleBits { ModAlarm = 1, ModOption = 2, ModSwitch = 4 };

// How a text entry may be typed and checked when it is left.
enum class TextRule { None, Digits, Password, Code, ResetCode, Phone };

// A language text addressed by section and decimal key.
struct TextKey {
  const char *section = nullptr;
  int key = 0;
  bool isValid() const { return section != nullptr; }
};

struct ParamDef {
  int record = 0;  // 1..120, position in the settings file
  QString key;     // entry key ("Oip3" for record 86)
  QString fileKey; // key text stored in the file ("Oio3" for record 86)
  ParamKind kind = ParamKind::Choice;
  QStringList values;   // choice list texts or option captions
  int defaultValue = 0; // choice index, option number, flag 0/1
  QString defaultText;  // default of a text entry
  int maxLength = 0;    // text entries
  TextRule rule = TextRule::None;
  int page = -1;      // tree node / page 0..13, -1 when not shown
  int modules = 0;    // ModuleBits of the blocks that hold it
  QString caption;    // English caption
  TextKey captionKey; // its language text
  TextKey unitKey;    // unit word (section Main), if any
  QString unitFrom;   // key of the entry whose choice gives the unit (Oio1 -> Ots1)
  QString mirrorOf;   // Mirror: the entry it repeats
  int fallback = -1;  // choice rule: index chosen when left empty, -1 none
  QString label;      // English name for listings; tells apart entries that share a caption
  // Where the pages and the quick panel show the entry, beyond its kind.
  QString besideOf;             // shown in the row of that entry, not in a row of its own (Chk1 beside Tci1)
  QString captionFormat;        // page caption, %1 standing for the caption text; empty: the text alone
  bool confirmPrefixed = false; // shown after the first character of confirm code (Cfk1..Cfk4, Csc1)
  int offeredOptions = -1;      // Option: how many are offered; the others are kept when read, never shown
  TextKey heading;              // a group heading shown above the entry on its page ("Output 1")
};

// All 120 entries in record order.
const std::vector<ParamDef> &catalogue();
// nullptr when the key is unknown: for keys that come from outside (files,
// the command line).
const ParamDef *findParam(QStringView key);
// The entry of a key the program itself names; an unknown key is a fault
// of the program and ends it with a message naming the key, in every build.
const ParamDef &paramByKey(QStringView key);
// The entry shown in the row of key's entry (Chk1 for Tci1); nullptr when none.
const ParamDef *besideEntry(QStringView key);
// record 1..120; anything else ends the program likewise.
const ParamDef &paramByRecord(int record);
// Records in the order ApplyFactoryDefaults sets them (every record that holds a value).
const std::vector<int> &factoryDefaultOrder();

// The 14 tree nodes / pages in node order.
struct PageDef {
  int node;         // 0..13
  int parent;       // -1 at the top level
  QString title;    // English text
  TextKey titleKey; // section Tree
};
const std::vector<PageDef> &pages();

} // namespace tolmaset
