/*
 * Stores one Slot, a number plus a text, per record number. Every key or record access goes
 * through resolve, so a Mirror record reads and writes the slot of the entry it repeats. Writes to
 * Placeholder slots are dropped. The confirm prefix is a cached copy of Fccc's display text and
 * changes only when refreshConfirmPrefix runs.
 */
#include "params/ParameterSet.h"

namespace tolmaset {

ParameterSet::ParameterSet() {
  ApplyFactoryDefaults();
}

void ParameterSet::ApplyFactoryDefaults() {
  for (int record : factoryDefaultOrder()) {
    const ParamDef &d = paramByRecord(record);
    Slot &s = m_slots[size_t(record)];
    if (d.kind == ParamKind::Text) {
      s.text = d.defaultText;
      s.number = 0;
    } else {
      s.number = d.defaultValue;
      s.text.clear();
    }
    // The prefix is refreshed as soon as Fccc has its default, and again after the loop.
    if (d.key == QLatin1String("Fccc"))
      refreshConfirmPrefix();
  }
  // Of the held values, only the repeat flag is reset; the rest keep what device reads put there.
  m_held.serviceRepeatActive = 0;
  refreshConfirmPrefix();
}

int ParameterSet::resolve(int record) const {
  // Only one hop is followed: the repeated entry's record is returned without checking its own
  // kind.
  const ParamDef &d = paramByRecord(record);
  if (d.kind != ParamKind::Mirror)
    return record;
  return paramByKey(d.mirrorOf).record;
}

int ParameterSet::slotIndex(QStringView key) const {
  return resolve(paramByKey(key).record);
}

int ParameterSet::value(QStringView key) const {
  return m_slots[size_t(slotIndex(key))].number;
}

void ParameterSet::setValue(QStringView key, int value) {
  setValueAt(slotIndex(key), value);
}

QString ParameterSet::text(QStringView key) const {
  return m_slots[size_t(slotIndex(key))].text;
}

void ParameterSet::setText(QStringView key, const QString &text) {
  setTextAt(slotIndex(key), text);
}

int ParameterSet::valueAt(int record) const {
  return m_slots[size_t(resolve(record))].number;
}

void ParameterSet::setValueAt(int record, int value) {
  const int r = resolve(record);
  const ParamDef &d = paramByRecord(r);
  if (d.kind == ParamKind::Placeholder)
    return;
  // Flag writes are normalised, so setting 5 on a flag stores 1. Choices and options store the
  // number unchecked, and a number out of range then shows as empty in displayText.
  m_slots[size_t(r)].number = d.kind == ParamKind::Flag ? (value != 0 ? 1 : 0) : value;
}

QString ParameterSet::textAt(int record) const {
  return m_slots[size_t(resolve(record))].text;
}

void ParameterSet::setTextAt(int record, const QString &text) {
  const int r = resolve(record);
  if (paramByRecord(r).kind == ParamKind::Placeholder)
    return;
  m_slots[size_t(r)].text = text;
}

QString ParameterSet::displayText(QStringView key) const {
  const int r = slotIndex(key);
  const ParamDef &d = paramByRecord(r);
  const Slot &s = m_slots[size_t(r)];
  switch (d.kind) {
  case ParamKind::Choice:
  case ParamKind::Option:
    // Choice and Option read alike: the list text at the stored number, or empty outside the list,
    // for example at -1.
    return s.number >= 0 && s.number < d.values.size() ? d.values[s.number] : QString();
  case ParamKind::Flag:
    return s.number ? QStringLiteral("1") : QStringLiteral("0");
  case ParamKind::Text:
    return s.text;
  case ParamKind::Placeholder:
  case ParamKind::Mirror:
    break;
  }
  return {};
}

void ParameterSet::refreshConfirmPrefix() {
  m_confirmPrefix = displayText(u"Fccc");
}

bool ParameterSet::operator==(const ParameterSet &o) const {
  // Equality compares slots and held values only; the confirm prefix is not compared because it
  // follows from Fccc.
  return m_slots == o.m_slots && m_held == o.m_held;
}

} // namespace tolmaset
