#pragma once
// Text files are written in a legacy 8-bit code page (windows-1250 unless
// TOLMASET_CODEPAGE names another). Characters the code page lacks become
// '?', the same in every build. A file is read as UTF-8 only when it starts
// with a UTF-8 byte-order mark: any other byte sequence is a legal text of
// the code page, so what the program wrote reads back exactly.

#include <QByteArray>
#include <QString>

namespace tolmaset {

QString legacyCodePageName();
QByteArray toLegacy(const QString &text);
QString fromLegacy(const QByteArray &bytes);

// UTF-8 when the bytes start with its byte-order mark, else the legacy code page.
QString decodeTextFile(const QByteArray &bytes);
// The legacy code page when it holds every character of the text, else
// UTF-8 with a byte-order mark, so that nothing is lost; decodeTextFile
// reads either back exactly.
QByteArray encodeTextFile(const QString &text);

} // namespace tolmaset
