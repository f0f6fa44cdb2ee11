#pragma once
// The simulated Diriru module's message memory.
//
// "M" and a message digit ("4" location, "1" H1, "3" H2, "2" H3) start a
// message: the module answers "A" and takes bytes; after every 64 bytes it
// asks for the next block with "O" until the message's memory (the row's
// capacity in blocks) is full, then answers "K" and goes back to commands.
// What it received for each message is kept, exactly as the bytes arrived
// (an "A" starts the message's memory again). A pause of more than
// GiveUpUs ends the message: the module keeps what it has and takes
// commands again.
//
// Requests are counted from 1: the "A" is request 1, the "O" after block n
// is request n + 1, the "K" the last. Faults (tolmaset-sim --diriru-fault,
// "sim:diriru?diriru=..."):
//   silent        never asks: no "A", no "O", no "K"
//   silent:N      the first N requests, then nothing
//   late:N[:MS]   request N goes out MS ms late (default 1000)
//   double:N      request N goes out twice in a row, both readable at once
//                 (as a USB interface delivers bytes that came close together)
//   restart:N     request N is "A" instead of "O", once: the module starts
//                 the message again from its first block
//
// Like the firmware loader, the model takes a byte with its arrival time and gives
// the reply bytes with how long after that arrival each may go out.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>

namespace tolmaset::sim {

struct SimDiriruFaults {
  bool silent = false;
  int silentAfter = -1; // requests sent before the module goes quiet; -1 never
  int lateRequest = 0;  // 0 none
  int lateMs = 1000;
  int doubleRequest = 0; // 0 none
  int restartAt = 0;     // 0 none
  bool operator==(const SimDiriruFaults &) const = default;
};

// Adds one fault ("late:3:2000", "silent", ...) to faults; false with a reason.
bool parseDiriruFault(QStringView text, SimDiriruFaults &faults, QString *error = nullptr);
QString diriruFaultSyntaxHelp();

class SimDiriru {
public:
  struct Reply {
    quint8 byte;
    qint64 delayUs;            // after the arrival of the byte it answers
    bool withPrevious = false; // readable only together with the reply before it
  };
  static constexpr qint64 GiveUpUs = 10'000'000;
  static constexpr int MessageCount = 4;

  explicit SimDiriru(SimDiriruFaults faults = {}) : m_faults(faults) {}

  void setFaults(const SimDiriruFaults &f) { m_faults = f; }
  SimDiriruFaults faults() const { return m_faults; }

  // The byte after "M". entered is false when it names no message (the
  // byte is then the caller's); otherwise the module answers.
  QList<Reply> enter(quint8 digit, qint64 arrivalUs, bool *entered);
  // True while a message is being received and the last byte is no more
  // than GiveUpUs before arrivalUs; a longer pause ends the message here.
  bool listening(qint64 arrivalUs);
  QList<Reply> receive(quint8 byte, qint64 arrivalUs);
  // The link was reset: the message in progress ends.
  void leave();

  // What the module holds for a message (by its digit), as it arrived.
  QByteArray message(char digit) const;
  // Writes a message to DIR/location.bin, h1.bin, h2.bin or h3.bin
  // (nothing for a message that holds nothing); false when it cannot.
  bool saveMessage(char digit, const QString &dir) const;
  // Every message that holds something; false when one cannot be written.
  bool saveMessages(const QString &dir) const;
  // Messages ended ("K", a pause, a reset) since the start.
  int messagesEnded() const { return m_ended; }
  int requests() const { return m_requests; } // requests of the message in progress or last

  // Called when a message ends, with its digit.
  std::function<void(char digit)> onMessageEnded;

private:
  void request(quint8 byte, QList<Reply> &out);
  void end();

  SimDiriruFaults m_faults;
  std::array<QByteArray, MessageCount> m_memory;
  int m_slot = -1; // index of the message being received, -1 when none
  int m_capacity = 0;
  int m_requests = 0;
  bool m_restarted = false;
  qint64 m_lastUs = -1;
  int m_ended = 0;
};

} // namespace tolmaset::sim
