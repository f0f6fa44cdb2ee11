/*
 * Gives the version text fixed at build time by TOLMASET_VERSION.
 */
#include "app/Version.h"

namespace tolmaset {
QString programVersion() { return QStringLiteral(TOLMASET_VERSION); }
} // namespace tolmaset
