#pragma once
// Text files are written in a legacy 8-bit code page (windows-1250 unless
// TOLMASET_CODEPAGE names another); language files that are valid UTF-8
// are read as UTF-8.

#include <QByteArray>
#include <QString>

namespace tolmaset {

QString legacyCodePageName();
QByteArray toLegacy(const QString &text);
QString fromLegacy(const QByteArray &bytes);
// UTF-8 when the bytes are valid UTF-8 (with or without BOM), else the legacy code page.
QString decodeTextFile(const QByteArray &bytes);

} // namespace tolmaset
