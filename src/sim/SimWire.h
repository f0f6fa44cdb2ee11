#pragma once
// The device end of a simulated link, as SimPort (in-process) and
// tolmaset-sim (on a pseudo-terminal) drive it: the host hands over every
// byte it writes with the time of writing and takes the bytes whose time
// has come. The device never reads a clock of its own, so the time of every
// byte it sends is known in advance and virtual-time tests stay exact.

#include <QByteArray>
#include <QtGlobal>

namespace tolmaset::sim {

class SimWire {
public:
  virtual ~SimWire() = default;
  // A port opened or closed: nothing is in flight any more; the wire
  // starts idle at nowUs.
  virtual void resetLink(qint64 nowUs) = 0;
  // The program wrote a byte at nowUs. False once the link has dropped.
  virtual bool hostWrite(quint8 byte, qint64 nowUs) = 0;
  // Bytes whose wire time is over by nowUs, in order.
  virtual QByteArray takeDue(qint64 nowUs) = 0;
  // Time at which the next byte becomes readable; -1 when none waits.
  virtual qint64 nextDueUs() const = 0;
  // The link dropped (unplugged) at or before nowUs.
  virtual bool isUnplugged(qint64 nowUs) const = 0;
  // Time of the drop, -1 when none is scheduled.
  virtual qint64 unplugAtUs() const = 0;
  // Plugs the device in again.
  virtual void replug() = 0;
};

} // namespace tolmaset::sim
