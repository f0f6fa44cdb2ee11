#pragma once
// A built-in windows-1250 table, used when Qt offers no converter for the
// name (a build without ICU), so files still get the right bytes.

#include <QByteArray>
#include <QString>

namespace tolmaset {

QString decode1250(const QByteArray &bytes);
// Characters the code page lacks become '?'.
QByteArray encode1250(const QString &text);

} // namespace tolmaset
