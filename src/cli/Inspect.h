#pragma once
// tolmaset-cli inspect: a table of sub-commands (frame, decode, ...), each
// registering itself from its own file like the top-level commands:
//   static const cli::InspectRegistration reg{{"hex", "inspect hex FILE.HEX  ...", &runHex}};
// The handler gets the Context with ctx.args holding the sub-command's own
// arguments (the sub-command name removed).

#include "Cli.h"

namespace tolmaset::cli {

void registerInspect(const Command &c);

struct InspectRegistration {
  explicit InspectRegistration(const Command &c);
};

const QList<Command> &inspectCommands();

} // namespace tolmaset::cli
