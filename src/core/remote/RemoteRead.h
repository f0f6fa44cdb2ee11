#pragma once
// The selective remote read: up to three groups of the basic module's
// 256-byte parameter block fetched over the telephone line, 16 bytes at a
// time. For each block the communicator sends 32 DTMF symbols (the LineBox
// says "FULL" when it holds them) and then, asked with "8**", a checksum;
// a time-out, "NA", a short answer or a checksum that does not match asks
// for the block again, without limit until the read is closed. A group is
// decoded into the parameter set when its last block is confirmed; a read
// that ends early leaves the parameters of an unfinished group alone.
//
// The dialog (TForm11) is a shell over this engine: check boxes -> start(),
// Cancel and closing -> close(), callbacks.finished -> message box and
// closing, stateChanged -> ProgressBar1, Label5 (blocksDoneText), Label2
// (currentText); groupApplied -> the pages show the new values, indicator()
// -> the main window's service indicator.

#include "link/DeviceCommands.h"
#include "params/ParameterSet.h"
#include "remote/RemoteTransfer.h"

#include <array>
#include <span>

namespace tolmaset {

struct ReadingImages;

// Timer1 of the read dialog and the pauses of the read.
inline constexpr qint64 ReadTickUs = 80000;
inline constexpr int ReadTimeoutExtraTicks = 25;         // over the connection's answer time-out
inline constexpr qint64 ReadStartPauseUs = 100000;       // before the first request
inline constexpr qint64 ChecksumRequestPauseUs = 300000; // after a block's symbols, before "8**"
inline constexpr qint64 ChecksumRecePauseUs = 5000;      // after "8**" is out, before "AT@RECE"
inline constexpr qint64 ChecksumPhasePauseUs = 40000;    // after that "AT@RECE"
inline constexpr qint64 ChecksumWaitUs = 1500000;        // after the checksum is announced
inline constexpr qint64 ChecksumWaitGsmUs = 5000000;     // the same through a GSM gateway
inline constexpr qint64 NextBlockPauseUs = 100000;       // after a confirmed block
inline constexpr qint64 BlockRequestPauseUs = 1000000;   // before the next block's request
inline constexpr int ShortPollLimit = 100;               // looks at the LineBox 1 ms apart
inline constexpr int LongPollLimit = 1000;               // looks 2 ms apart (after "8**")
inline constexpr int ReadMismatchLimit = 10;
inline constexpr int SymbolsPerBlock = 32;

inline constexpr int ReadGroupCount = 3;

// A 16-byte block: page 1 or 2, block 0..7.
struct ReadBlock {
  int page;
  int block;
  int offset() const { return (page - 1) * 128 + block * 16; }
  // "ATDE8*" + page + block + CR LF
  QByteArray request() const;
};

struct ReadGroup {
  int number;           // 1..3, the order of reading
  TextKey caption;      // the check box caption
  const char *checkBox; // its object name
  std::span<const ReadBlock> blocks;
  int progressSteps; // what the group adds to the progress maximum
};

// Group 1..3; asserts on anything else.
const ReadGroup &readGroup(int group);

class RemoteRead : public RemoteTransfer {
public:
  RemoteRead(RemoteConnection &remote, ParameterSet &params, ReadingImages &images, const Clock &clock);

  // Read data with the ticked groups (index 0 = group 1). Enables "Compare
  // of read" in any case. False, with the message, when no group is ticked,
  // the parameters cannot be imaged, or there is no connection; the dialog
  // then stays as it is.
  bool start(const std::array<bool, ReadGroupCount> &groups, TransferMessage *refusal = nullptr);

  // After each group: the parameter set holds the group's values.
  std::function<void(int group)> groupApplied;

  // Automatic backup after a completed read (on by default).
  void setBackups(bool on) { m_backups = on; }

  int group() const { return m_group; } // 1..3, 0 before and after
  ReadBlock block() const;
  bool checksumPhase() const { return m_checksumPhase; }
  QString blocksDoneText() const { return m_started ? QString::number(m_blocksDone) : QString(); } // Label5
  QString currentText() const;                                                                     // Label2
  // After group 1: green when the communicator's service repeat is active.
  ServiceIndicator indicator() const { return m_indicator; }
  const QByteArray &reply() const { return m_reply; }
  QByteArray computedChecksum() const { return m_computedChecksum; }
  QByteArray receivedChecksum() const { return m_receivedChecksum; }

protected:
  void onLine() override;
  void onTimeout() override;
  void fillOutcome(TransferOutcome &o) override;

private:
  void dataLine();
  void checksumLine();
  void otherLine();
  void fetchBlock();
  void storeBlock();
  void fetchChecksum();
  void sendRequest(const QByteArray &note);
  void repeatBlock(const QByteArray &note);
  void nextBlock();
  bool applyGroup();
  void fail(TransferMessage::Kind kind, bool closes);
  const ReadGroup &current() const { return readGroup(m_group); }

  ParameterSet &m_params;
  ReadingImages &m_images;
  std::array<bool, ReadGroupCount> m_groups{};
  QByteArray m_reply;
  QByteArray m_dtmf;
  QByteArray m_computedChecksum;
  QByteArray m_receivedChecksum;
  int m_group = 0;
  int m_blockIndex = 0;
  int m_blocksDone = 0;
  bool m_started = false;
  bool m_checksumPhase = false;
  bool m_receSent = false;
  bool m_backups = true;
  ServiceIndicator m_indicator = ServiceIndicator::Neutral;
  QList<int> m_groupsDone;
};

} // namespace tolmaset
