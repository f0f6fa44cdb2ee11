/*
 * Decodes the communicator's identity reply into the texts of IdentityValues, and derives the
 * connect log line, menu caption key and identity log lines from the module table. ParseIdentity
 * walks tag–value pairs, and a single carried byte links tags whose values combine.
 */
#include "link/Identity.h"

#include <QStringList>

namespace tolmaset {

Module ParseIdentity(const QByteArray &reply, IdentityValues &v) {
  v.IdentityFresh = true;
  v.ResetsText.clear();
  v.SerialNumberText.clear();
  v.VersionText.clear();
  v.ServiceIntervalText.clear();

  const int len = qMin<int>(reply.size(), IdentityReplyLength);
  auto at = [&](int i) { return int(quint8(reply.at(i))); };
  Module changed = Module::None;
  // I, H or S load it; J, D and U combine it with their own byte; T adds its byte as the high
  // part. Example: I 5 then J 2 gives resets 2*256+5 = 517.
  int kept = 0; // shared by "I", "H" and "S"
  int pos = 0;
  while (pos + 1 < len) { // a tag needs its value inside the reply
    const char tag = reply.at(pos);
    const int value = at(pos + 1);
    if (tag == 'C') {
      if (pos + 2 >= len)
        break; // no low byte inside the 13: ignored
      kept = value;
      // The two bytes of C form one number, high byte first: 1 and 2 give 258.
      v.SerialNumberText = serialNumberText(kept * 256 + at(pos + 2));
      pos += 3;
      continue;
    }
    const Module m = moduleOfTag(tag);
    if (m != Module::None) {
      if (m != v.ModuleType)
        changed = m;
      v.ModuleType = m;
      v.VersionText = versionText(value);
      // Alarm versions below 10 leave NewFirmware at its earlier value.
      if (m == Module::Alarm && value >= 10)
        v.NewFirmware = value >= 38;
    } else {
      switch (tag) {
      case 'I':
      case 'H':
      case 'S':
        kept = value;
        break;
      case 'J':
        v.ResetsText = QString::number(value * 256 + kept);
        break;
      case 'D':
        v.ServiceIntervalText = QString::number(value * 24 + kept);
        break;
      case 'T':
        kept += value * 256;
        break;
      case 'U':
        // Example: S 4, T 1, U 1 gives 1*65536 + 260 = 65796.
        v.CounterText = QString::number(value * 65536 + kept);
        break;
      default:
        break;
      }
    }
    pos += 2;
  }
  return changed;
}

QString moduleConnectLine(Module m) {
  if (m == Module::None)
    return QString();
  return QStringLiteral(">>> %1 connect <<<").arg(QStringView(moduleInfo(m).longName));
}

int communicatorMenuKey(Module m) {
  return moduleInfo(m).menuCaptionKey;
}

QStringList identityLogLines(const IdentityValues &v) {
  return {QStringLiteral("Connect to: ") + moduleName(v.ModuleType),
          QStringLiteral("Serial number: ") + v.SerialNumberText,
          QStringLiteral("Version: ") + v.VersionText,
          QStringLiteral("No. of resets: ") + v.ResetsText,
          QStringLiteral("Counter: ") + v.CounterText,
          QStringLiteral("Service interval: ") + v.ServiceIntervalText};
}

} // namespace tolmaset
