#pragma once
// The exchange state of the local link's poll loop and reply dispatcher:
// which exchange runs, what completes it, the transmit frame and its
// trace, and how an exchange ends. The poll loop itself is part of
// LocalLink (LocalLink.h), which owns this state.

#include "link/Blocks.h"

#include <QByteArray>
#include <QString>

namespace tolmaset {

class LanguageTable;

// Time-outs are counted in ticks of the poll loop of 16 ms each: 200 ticks
// are 3.2 s.
inline constexpr qint64 PollTickUs = 16000;
inline constexpr int TimeoutLimitTicks = 200;
inline constexpr qint64 ExchangeTimeoutUs = TimeoutLimitTicks * PollTickUs;

// Pauses kept at their stated length.
inline constexpr qint64 PauseAfterByteUs = 2000;
inline constexpr qint64 PauseBeforeEndUs = 50000;
inline constexpr qint64 PauseExchange1Us = 201000;
inline constexpr qint64 PauseExchange2Us = 804000;

// The progress bar pbPB runs from 1 to 250; above 250 shows full. The
// steps of each module are in its row of the module table (Modules.h).
inline constexpr int ProgressMax = 250;
inline constexpr int ProgressDone = 255;

// Commands of the exchanges: "VER", "PC", and the modules' write commands
// "PZ", "PO", "PS" (ModuleInfo::writeCommand).

struct ExchangeState {
  QString Command; // keeps its value after the exchange ends
  int ExpectedLength = 0;
  bool ExchangeActive = false;
  qint64 timeoutStartUs = 0; // TimeoutTicks counts 16 ms ticks from here
  bool SendAlarmFrame = false;
  bool SendOptionFrame = false;
  bool SendSwitchFrame = false;
  int TxIndex = 0;
  TxFrame frame;
  QString TxTrace;
  bool LastWriteOk = true;
  QByteArray Reply;
};

// A message for the user, resolved in the current language when shown.
struct LinkMessage {
  enum class Kind {
    None,
    NotConnected, // Message 9: time-out, or the link dropped
    ErrorAck,     // Message 53 + "  ...E"
    Block,        // a block decoder's error (blockErrorText)
    Incomplete,   // Message 53 + "  ...Z": "Z" before the last frame byte
    Refused,      // the frame cannot be built: detail names the entry
  };
  Kind kind = Kind::None;
  BlockError block = BlockError::None;
  QString detail{};
  bool isValid() const { return kind != Kind::None; }
  QString text(const LanguageTable &texts) const;
};

enum class ExchangeKind { None, Identity, Read, Write };

struct ExchangeOutcome {
  enum class Result {
    Completed,   // block read and applied, or frame written and "Z" received
    TimedOut,    // more than 200 ticks without completion or acknowledgement
    LinkLost,    // port lost, a write failed, or the link could not be opened
    ErrorAck,    // "E" during a write
    BlockFailed, // the block decoder refused the block; parameters unchanged
    Incomplete,  // "Z" before the whole frame was sent
    Refused,     // the frame could not be built; nothing of it was sent
  };
  ExchangeKind kind = ExchangeKind::None;
  Module module = Module::None;
  Result result = Result::Completed;
  LinkMessage message; // what the user was shown, if anything
  QString backupPath;  // settings file kept in backups/ ("" when none)
  QString backupError; // why the backup failed, if it did
  bool ok() const { return result == Result::Completed; }
};

} // namespace tolmaset
