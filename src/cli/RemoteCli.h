#pragma once
// What the remote commands (call, read, write) share: the LineBox the
// options name, the options of the call, and the text of a connection
// message.

#include "Cli.h"
#include "remote/RemoteRules.h"

#include <memory>

namespace tolmaset {
class BytePort;
struct RemoteMessage;
} // namespace tolmaset

namespace tolmaset::cli {

// The port of the LineBox the URI names. "ftdi:" alone takes the attached
// LineBox (the first one when there are several). rc is set on failure:
// 2 for a URI that names no LineBox, 1 when none is attached.
std::unique_ptr<BytePort> lineBoxPort(Context &ctx, int &rc);

// The message in English on one line.
QString remoteMessageText(const RemoteMessage &m);

// Takes --number, --password, --parallel, --gsm, --hash and --timeout out of
// ctx.args and checks them as the connect dialog would. ExitOk, or
// ExitUsage after a message.
int takeCallOptions(Context &ctx, ConnectFields &fields, int &timeoutS, const QString &usage);

int runRemoteRead(Context &ctx);
int runRemoteWrite(Context &ctx);

} // namespace tolmaset::cli
