/*
 * Keeps every per-module difference in one constant table and answers lookups on it by module,
 * name, identity tag or write command. Each lookup is a linear scan. The lookups by name, tag and
 * command skip None's row and return Module::None when no row matches, while moduleInfo falls back
 * to None's row itself.
 */
#include "link/Modules.h"

#include "link/BlockLayout.h"

namespace tolmaset {

namespace {

using enum DeviceCommand;
// The commands shared by the Alarm, Option and Switch rows; it includes FirmwareUpgrade and
// Remote, which None's row also allows.
constexpr DeviceCommands ParameterCommands = ReadParameters | WriteParameters | DeleteServiceTime |
                                             DeleteResets | DefaultValue | FirmwareUpgrade | Remote;

// clang-format off
constexpr ModuleInfo table[] = {
//  module          name       longName        tag  block frame read write partial ack write  menu commands                    layout
    {Module::None,   u"",       u"",            0,   0,    0,    0,   0,    0,      0,  "",    8,   FirmwareUpgrade | Remote,   nullptr},
    {Module::Alarm,  u"Alarm",  u"Alarm",       'V', 256,  255,  1,   1,    50,     1,  "PZ",  8,   ParameterCommands,          &AlarmLayout},
    {Module::Option, u"Option", u"Option",      'B', 23,   23,   15,  10,   150,    55, "PO",  51,  ParameterCommands,          &OptionLayout},
    {Module::Switch, u"Switch", u"SwitchBoard", 'Z', 8,    8,    15,  10,   190,    85, "PS",  52,  ParameterCommands,          &SwitchLayout},
    {Module::Diriru, u"Diriru", u"Diriru",      'L', 0,    0,    0,   0,    0,      0,  "",    67,  DiriruUpload,               nullptr},
};
// clang-format on

} // namespace

const ModuleInfo &moduleInfo(Module m) {
  for (const ModuleInfo &i : table)
    if (i.module == m)
      return i;
  // A Module value with no row of its own gets None's row, so the caller still receives a
  // reference, one without a block or layout.
  return table[0];
}

std::span<const ModuleInfo> modules() {
  // subspan(1) drops None's row, which must stay first; the name, tag and command lookups rely on
  // that.
  return std::span<const ModuleInfo>(table).subspan(1);
}

QString moduleName(Module m) {
  return QString::fromUtf16(moduleInfo(m).name);
}

Module moduleFromName(QStringView name) {
  for (const ModuleInfo &i : modules())
    if (name.compare(QStringView(i.name), Qt::CaseInsensitive) == 0)
      return i.module;
  return Module::None;
}

Module moduleOfTag(char tag) {
  for (const ModuleInfo &i : modules())
    if (tag == i.identityTag)
      return i.module;
  return Module::None;
}

Module moduleOfWriteCommand(QStringView c) {
  // Only rows with a layout count, so Diriru never matches a write command.
  for (const ModuleInfo &i : modules())
    if (i.hasBlock() && c == QLatin1String(i.writeCommand))
      return i.module;
  return Module::None;
}

int blockLength(Module m) {
  return moduleInfo(m).blockLength;
}

int frameLength(Module m) {
  return moduleInfo(m).frameLength;
}

} // namespace tolmaset
