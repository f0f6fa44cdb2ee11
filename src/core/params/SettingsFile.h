#pragma once
// Settings files (*.DOR): 120 records of 50 bytes, no header, no trailer.

#include "params/ParameterSet.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

inline constexpr int SettingsRecordSize = 50;
inline constexpr int SettingsRecordCount = 120;
inline constexpr int SettingsMinRecords = 90;

// The 6000 bytes of a settings file for the parameters.
QByteArray encodeSettings(const ParameterSet &p);
// All or nothing: on any error p is left exactly as it was, error says why.
bool decodeSettings(const QByteArray &bytes, ParameterSet &p, QString *error = nullptr);

// Saves through a temporary file that replaces the old one only when
// complete, so a failed save never destroys the previous file.
bool WriteSettingsFile(const QString &path, const ParameterSet &p, QString *error = nullptr);
// Reads the whole file, then applies it (decodeSettings) and refreshes the confirm prefix.
bool ReadSettingsFile(const QString &path, ParameterSet &p, QString *error = nullptr);

} // namespace tolmaset
