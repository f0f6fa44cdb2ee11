#pragma once
// What the remote commands (call, read, write) share: the LineBox the
// options name, the options of the call, and the text of a connection
// message.

#include "Cli.h"
#include "remote/RemoteRules.h"

#include <memory>

namespace tolmaset {
class BytePort;
class CommLog;
class RemoteConnection;
struct RemoteMessage;
} // namespace tolmaset

namespace tolmaset::cli {

// The port of the LineBox the URI names. "ftdi:" alone takes the attached
// LineBox (the first one when there are several). rc is set on failure:
// 2 for a URI that names no LineBox, 1 when none is attached.
std::unique_ptr<BytePort> lineBoxPort(Context &ctx, int &rc);

// The LineBox's port and the communication log (--log) of a remote command,
// the simulated LineBox named on stderr. ExitOk, or the exit code after a
// message.
int openCall(Context &ctx, std::unique_ptr<BytePort> &port, std::unique_ptr<CommLog> &log);

// Once the LineBox has opened: dials, or says why the call cannot start.
// False after a message.
bool dialWhenOpened(Context &ctx, RemoteConnection &remote, const RemoteMessage &failure,
                    const ConnectFields &fields);

// The message in English on one line.
QString remoteMessageText(const RemoteMessage &m);

// Takes --number, --password, --parallel, --gsm, --hash and --timeout out of
// ctx.args and checks them as the connect dialog would. ExitOk, or
// ExitUsage after a message.
int takeCallOptions(Context &ctx, ConnectFields &fields, int &timeoutS, const QString &usage);

int runRemoteRead(Context &ctx);
int runRemoteWrite(Context &ctx);

} // namespace tolmaset::cli
