#pragma once
// One communicator configuration: the value of every catalogue entry plus
// the values held beside them (identity and service information).

#include "params/Catalogue.h"

#include <QString>
#include <array>

namespace tolmaset {

// Shown in the information area and status bar; filled by device reads,
// never stored in a settings file. An empty text means "no value shown".
struct HeldValues {
  QString serial = QStringLiteral("00000");
  QString serviceHours = QStringLiteral("0");
  QString lastCall;
  QString prelastCall;
  QString counter;
  QString firmware; // "3.8"
  QString resets;   // decimal number of resets
  int serviceRepeatActive = 0;
  bool operator==(const HeldValues &) const = default;
};

class ParameterSet {
public:
  ParameterSet(); // factory defaults

  // Sets every entry to its default in the catalogue's stated order,
  // ServiceRepeatActive to 0, then refreshes the confirm prefix.
  void ApplyFactoryDefaults();

  // Choice index, option number or flag (0/1). Mirror entries read and
  // write the entry they repeat. An unknown key ends the program with a
  // message naming it (paramByKey), in every build.
  int value(QStringView key) const;
  void setValue(QStringView key, int value);
  bool flag(QStringView key) const { return value(key) != 0; }
  void setFlag(QStringView key, bool on) { setValue(key, on ? 1 : 0); }
  QString text(QStringView key) const;
  void setText(QStringView key, const QString &text);

  // Same entries by record number 1..120.
  int valueAt(int record) const;
  void setValueAt(int record, int value);
  QString textAt(int record) const;
  void setTextAt(int record, const QString &text);

  // What the user sees for the entry: the list text of a choice (empty for
  // -1 or out of range), the caption of an option, "1"/"0" for a flag, the
  // text of a text entry.
  QString displayText(QStringView key) const;

  // First character of confirm code shown before Cfk1..Cfk4 and Csc1, and
  // its font size (10 for "*", else 12). Refreshed by refreshConfirmPrefix().
  QString ConfirmPrefix() const { return m_confirmPrefix; }
  int confirmPrefixSize() const { return m_confirmPrefix == QLatin1String("*") ? 10 : 12; }
  void refreshConfirmPrefix();

  const HeldValues &held() const { return m_held; }
  void setHeld(const HeldValues &held) { m_held = held; }
  void setServiceRepeatActive(int active) { m_held.serviceRepeatActive = active; }

  bool operator==(const ParameterSet &o) const;

private:
  struct Slot {
    int number = 0;
    QString text;
    bool operator==(const Slot &) const = default;
  };
  int slotIndex(QStringView key) const;
  int resolve(int record) const;   // follows Mirror entries
  std::array<Slot, 121> m_slots{}; // index = record number; 0 unused
  QString m_confirmPrefix;
  HeldValues m_held;
};

} // namespace tolmaset
