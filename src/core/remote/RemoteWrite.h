#pragma once
// The selective remote write: up to seven groups of parameters, each a
// script of DTMF commands (WriteCodes.h) sent one by one. The LineBox
// answers "OK" when a command's tones are out; then the program asks the
// LineBox ("AT@RECE", a pause, "AT@RECN") until the communicator's "B"
// confirmation comes back as "BOK". A command not confirmed after 80 rounds
// (200 through a GSM gateway) is sent again, at most twice.
//
// The dialog (TForm12) is a shell over this engine: check boxes -> start(),
// Cancel and closing -> close(), callbacks.finished -> message box and
// closing, stateChanged -> ProgressBar1, Label1 (group(), lamp()), Label2
// (scriptStep()).

#include "params/ParameterSet.h"
#include "remote/RemoteScript.h"
#include "remote/RemoteTransfer.h"
#include "remote/WriteCodes.h"

#include <array>

namespace tolmaset {

inline constexpr qint64 WriteStartPauseUs = 100000;
inline constexpr qint64 GroupStartPauseUs = 1300000; // before a group's first command
inline constexpr qint64 GroupStartPauseGsmUs = 2500000;
inline constexpr qint64 ErrPauseUs = 1000000;       // before a command answered "ERR" is sent again
inline constexpr qint64 ConfirmGapUs = 200000;      // between "AT@RECE" and "AT@RECN"
inline constexpr qint64 ConfirmedPauseUs = 1000000; // after a confirmed command
inline constexpr qint64 ConfirmedPauseGsmUs = 2000000;
inline constexpr qint64 NextCommandPauseUs = 50000;
inline constexpr qint64 ResendPauseUs = 1300000; // after a failed confirmation
inline constexpr qint64 ResendPauseGsmUs = 2500000;
inline constexpr int ConfirmRounds = 80;
inline constexpr int ConfirmRoundsGsm = 200;
inline constexpr int ConfirmResends = 2;
inline constexpr int WriteRepeatLimit = 10;

class RemoteWrite : public RemoteTransfer {
public:
  // Colour of Label1: green after a time-out resend, red after "ERR".
  enum class Lamp { Normal, Green, Red };

  RemoteWrite(RemoteConnection &remote, const ParameterSet &params, const Clock &clock);

  // Write data with the chosen groups (index 0 = group 1). Nothing chosen:
  // the write ends at once, Completed with no group. False, with the
  // message, when a value of a chosen group cannot be sent or there is no
  // connection.
  bool start(const std::array<bool, WriteGroupCount> &groups, TransferMessage *refusal = nullptr);

  // Automatic backup after a completed write (on by default).
  void setBackups(bool on) { m_backups = on; }

  int group() const { return m_group; }     // Label1: 1..7, 0 before
  int scriptStep() const { return m_step; } // Label2
  int scriptLength() const { return m_length; }
  QByteArray currentCommand() const { return m_script.commands[size_t(m_step)]; }
  Lamp lamp() const { return m_lamp; }
  int confirmRounds() const { return m_rounds; }
  int confirmResends() const { return m_resends; }

protected:
  void onLine() override;
  void onTimeout() override;
  void fillOutcome(TransferOutcome &o) override;

private:
  void nextGroup();
  void sendCurrent();
  void confirmRound();
  void notConfirmed();
  void confirmed();
  void fail(TransferMessage::Kind kind, const QString &detail = {});

  const ParameterSet &m_params;
  ScriptTable m_script;
  std::array<bool, WriteGroupCount> m_chosen{};
  int m_group = 0;
  int m_step = 0;
  int m_length = 0;
  int m_rounds = 0;
  int m_resends = 0;
  Lamp m_lamp = Lamp::Normal;
  bool m_backups = true;
  QList<int> m_groupsDone;
};

} // namespace tolmaset
