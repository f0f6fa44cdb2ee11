#pragma once
// The communicator's modules and everything that differs between them, one
// row per module in one table: names, identity tag, block and frame lengths,
// progress steps, the write command, the "Communicator" menu caption, the
// device commands the module allows and its block layout. Code that depends
// on the connected module looks it up here instead of switching on it.

#include <QFlags>
#include <QString>
#include <QStringView>
#include <span>

namespace tolmaset {

enum class Module { None, Alarm, Option, Switch, Diriru };

// The commands a connected module makes available; the window and the CLI
// map them to their own actions. Firmware upgrade and remote programming
// need no module on the local link, so they stay available without one.
enum class DeviceCommand : unsigned {
  ReadParameters = 0x01,
  WriteParameters = 0x02,
  DeleteServiceTime = 0x04,
  DeleteResets = 0x08,
  DefaultValue = 0x10,
  FirmwareUpgrade = 0x20,
  Remote = 0x40,
  DiriruUpload = 0x80, // the module takes the program over for the message upload
};
Q_DECLARE_FLAGS(DeviceCommands, DeviceCommand)
Q_DECLARE_OPERATORS_FOR_FLAGS(DeviceCommands)

struct BlockLayout;

struct ModuleInfo {
  Module module;
  const char16_t *name;      // ModuleType: "Alarm", ...; "" for no module
  const char16_t *longName;  // in the read log and the connect line: "SwitchBoard"
  char identityTag;          // the identity reply's tag naming the module; 0 for none
  int blockLength;           // bytes of a read block; 0 without a parameter block
  int frameLength;           // frame elements a write sends
  int readProgressStart;     // progress bar when a read starts
  int writeProgressStart;    // progress bar when a write starts
  int partialReadStep;       // progress per poll tick that finds part of the block
  int ackStep;               // progress per "D" acknowledgement
  const char *writeCommand;  // Command of the write exchange: "PZ", "PO", "PS"
  int menuCaptionKey;        // section "Menu": caption of the "Communicator" menu
  DeviceCommands commands;   // what the module allows
  const BlockLayout *layout; // nullptr without a parameter block
  bool hasBlock() const { return layout != nullptr; }
  bool allows(DeviceCommand c) const { return commands.testFlag(c); }
};

// The row of a module; Module::None has a row too (no block, no name).
const ModuleInfo &moduleInfo(Module m);
// Every row but None's, in the order Alarm, Option, Switch, Diriru.
std::span<const ModuleInfo> modules();

QString moduleName(Module m);               // "Alarm", "Option", "Switch", "Diriru", ""
Module moduleFromName(QStringView name);    // any letter case ("alarm" too); None when unknown
Module moduleOfTag(char tag);               // the identity tag's module; None for other bytes
Module moduleOfWriteCommand(QStringView c); // "PZ" -> Alarm, ...; None for other commands
int blockLength(Module m);                  // 256, 23, 8; 0 for the others
int frameLength(Module m);                  // elements sent: 255, 23, 8; 0 for the others

} // namespace tolmaset
