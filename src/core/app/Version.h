#pragma once
#include <QString>

namespace tolmaset {
// The program's version text ("0.1.0"); the window caption shows its first four characters.
QString programVersion();
} // namespace tolmaset
