/*
 * Turns a "sim:" device string into a byte port over an in-process simulated communicator or
 * LineBox. parseDeviceString splits the module name from the '&'-separated query and fills a
 * SimOptions; createSimPort then reuses or reconfigures the single device kept per module in a
 * process-wide registry (or the single LineBox entry) and wraps it in a SimPort. A port takes up
 * the kept memory file on open, hands each written byte to its wire with the current time, and
 * moves due reply bytes into its receive queue when asked or from a single-shot timer when it runs
 * on its own real-time clock. Registry entries outlive ports, so a device is reconfigured only
 * when its device string changes.
 */
#include "sim/SimPort.h"

#include "app/ProgramFolder.h"
#include "params/ParameterSet.h"
#include "params/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <map>

namespace tolmaset::sim {

namespace {

// One registry entry per module: the device shared by every port made for it, the device string
// compared to decide whether to reconfigure, and the kept-state path used to tell a new program
// folder from the known one.
struct Entry {
  std::shared_ptr<SimCommunicator> device;
  QString deviceString; // the device string last applied
  QString keptPath;     // the kept-state file the memory came from
};

// A function-local static, built on first use and emptied only by resetSimDevices().
std::map<Module, Entry> &registry() {
  static std::map<Module, Entry> r;
  return r;
}

// The one LineBox of the process; it is rebuilt when the alarm device it reaches is no longer the
// registry's.
struct LineBoxEntry {
  std::shared_ptr<SimLineBox> box;
  QString deviceString; // the device string last applied
};

LineBoxEntry &lineBoxEntry() {
  static LineBoxEntry e;
  return e;
}

const QString LineBoxSerial = QStringLiteral("VORsim");

// Decimal only, inclusive range; out is left untouched on failure, e.g. "70000" with max 0xFFFF
// returns false.
bool parseInt(const QString &text, int min, int max, int &out) {
  bool ok = false;
  const int v = text.toInt(&ok);
  if (!ok || v < min || v > max)
    return false;
  out = v;
  return true;
}

// Case-insensitive, so "ON" and "Yes" are true; any other text, including an empty one, returns
// false and leaves out as it was.
bool parseBool(const QString &text, bool &out) {
  const QString t = text.toLower();
  if (t == u"1" || t == u"on" || t == u"true" || t == u"yes")
    out = true;
  else if (t == u"0" || t == u"off" || t == u"false" || t == u"no")
    out = false;
  else
    return false;
  return true;
}

// Where the memory of module m is kept, in the "sim" subfolder of the program folder, with the
// ".mem" suffix.
QString keptPath(Module m) {
  return programFolder() + QStringLiteral("sim/") + moduleName(m) + QStringLiteral(".mem");
}

// The folder is created first; QSaveFile replaces the file only on commit, so a failed write keeps
// the previous state file, and an open failure keeps nothing without reporting it.
void keepState(const QString &path, const SimCommunicator &device) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly))
    return;
  f.write(device.saveState());
  f.commit();
}

} // namespace

// Fills a local SimOptions and assigns out only at the end, so out is unchanged whenever false is
// returned.
bool parseDeviceString(const QString &deviceString, SimOptions &out, QString *error) {
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  SimOptions o;
  const qsizetype q = deviceString.indexOf(u'?');
  const QString moduleText = deviceString.left(q < 0 ? deviceString.size() : q).trimmed();
  // "linebox" in any case selects the LineBox, whose line reaches the alarm module, so module is
  // set to Alarm.
  o.lineBox = moduleText.compare(u"linebox", Qt::CaseInsensitive) == 0;
  o.module = o.lineBox ? Module::Alarm : moduleFromName(moduleText);
  if (o.module == Module::None)
    return fail(QStringLiteral("unknown simulated module \"%1\" (alarm, option, switch, diriru, linebox)")
                    .arg(moduleText));
  const QString query = q < 0 ? QString() : deviceString.mid(q + 1);
  // Each item is KEY or KEY=VALUE; empty items are skipped, so "option?wire=1&&persist=0" yields
  // the two items "wire=1" and "persist=0".
  for (const QString &item : query.split(u'&', Qt::SkipEmptyParts)) {
    const qsizetype eq = item.indexOf(u'=');
    const QString key = (eq < 0 ? item : item.left(eq)).trimmed().toLower();
    const QString value = eq < 0 ? QString() : item.mid(eq + 1).trimmed();
    bool ok = true;
    // For a LineBox every key but these three, fault= included, goes to setLineBoxOption, which
    // parses it in the LineBox's own syntax.
    const bool common = key == u"wire" || key == u"state" || key == u"persist";
    if (o.lineBox && !common) {
      QString why;
      if (!setLineBoxOption(o.lineBoxOptions, key, value, &why))
        return fail(why);
    } else if (key == u"wire") {
      // A bare "wire" turns wire timing on, while "wire=" with an empty value fails parseBool.
      if (eq < 0)
        o.wireTiming = true;
      else
        ok = parseBool(value, o.wireTiming);
    } else if (key == u"fault") {
      // Faults append, so repeated fault= options and comma lists accumulate; loader= and diriru=
      // below gather into one struct each in the same way.
      for (const QString &f : value.split(u',', Qt::SkipEmptyParts)) {
        SimFault fault;
        QString why;
        if (!parseFault(f, fault, &why))
          return fail(why);
        o.faults.append(fault);
      }
    } else if (key == u"loader") {
      for (const QString &f : value.split(u',', Qt::SkipEmptyParts)) {
        QString why;
        if (!parseLoaderFault(f, o.loaderFaults, &why))
          return fail(why);
      }
    } else if (key == u"diriru") {
      for (const QString &f : value.split(u',', Qt::SkipEmptyParts)) {
        QString why;
        if (!parseDiriruFault(f, o.diriruFaults, &why))
          return fail(why);
      }
    } else if (key == u"identity") {
      // The value is not lower-cased, so only these exact spellings are accepted.
      if (value == u"alternate")
        o.layout = IdentityLayout::Alternate;
      else if (value == u"service")
        o.layout = IdentityLayout::Service;
      else if (value == u"counter")
        o.layout = IdentityLayout::Counter;
      else
        ok = false;
    } else if (key == u"serial") {
      ok = parseInt(value, 0, 0xFFFF, o.identity.serial);
    } else if (key == u"version") {
      ok = parseInt(value, 0, 0xFF, o.identity.version);
    } else if (key == u"counter") {
      ok = parseInt(value, 0, 0xFFFFFF, o.identity.counter);
    } else if (key == u"resets") {
      ok = parseInt(value, 0, 0xFFFF, o.identity.resets);
    } else if (key == u"hours") {
      // The largest value is 255 * 24 + 23 = 6143.
      ok = parseInt(value, 0, 255 * 24 + 23, o.identity.serviceHours);
    } else if (key == u"state") {
      // Percent-decoded, so "%20" becomes a space; a value that is empty after decoding is
      // rejected.
      o.statePath = QUrl::fromPercentEncoding(value.toUtf8());
      ok = !o.statePath.isEmpty();
    } else if (key == u"persist") {
      ok = parseBool(value, o.persist);
    } else {
      // An unknown key stops parsing at once; a bad value reports the whole item, key and value.
      return fail(QStringLiteral("unknown simulator option \"%1\"").arg(key));
    }
    if (!ok)
      return fail(QStringLiteral("bad value in simulator option \"%1\"").arg(item));
  }
  // Copied after the loop so wire= takes effect for the LineBox wherever it stands in the query.
  o.lineBoxOptions.wireTiming = o.wireTiming;
  out = o;
  return true;
}

namespace {

// The state file is read before the box is touched, so an unreadable file returns nullptr and
// leaves the box and device as they were.
std::unique_ptr<BytePort> createLineBoxSimPort(const QString &deviceString, const SimOptions &o,
                                               Clock *clock) {
  ParameterSet start;
  if (!o.statePath.isEmpty() && !ReadSettingsFile(o.statePath, start))
    return nullptr;
  // The communicator on the line is the basic module a local port reaches.
  const std::shared_ptr<SimCommunicator> alarm = simDevice(Module::Alarm);
  LineBoxEntry &e = lineBoxEntry();
  if (!e.box || e.box->remotePtr() != alarm) {
    e.box = std::make_shared<SimLineBox>(alarm);
    e.deviceString.clear();
  }
  // Options, replug and the state file are applied only when the device string differs from the
  // last one applied; the same string again reuses the box as it stands, unplugged or not.
  if (e.deviceString != deviceString) {
    e.box->setOptions(o.lineBoxOptions);
    e.box->replug();
    if (!o.statePath.isEmpty())
      alarm->loadParameters(start);
    e.deviceString = deviceString;
  }
  // The port's device is the alarm communicator while its wire is the box, so bytes pass through
  // the LineBox; the options carry persist, so opening may take up the alarm's kept memory.
  return std::make_unique<SimPort>(alarm, clock, QStringLiteral("sim:") + deviceString, o, e.box,
                                   LineBoxSerial);
}

} // namespace

std::unique_ptr<BytePort> createSimPort(const QString &deviceString, Clock *clock) {
  SimOptions o;
  if (!parseDeviceString(deviceString, o))
    return nullptr;
  if (o.lineBox)
    return createLineBoxSimPort(deviceString, o, clock);
  // operator[] creates an empty entry on the first request for a module.
  Entry &e = registry()[o.module];
  // The state file is read before anything changes, so a failure returns nullptr and leaves the
  // device untouched.
  if (!e.device || e.deviceString != deviceString) {
    ParameterSet start;
    if (!o.statePath.isEmpty() && !ReadSettingsFile(o.statePath, start))
      return nullptr;
    const bool fresh = !e.device;
    if (fresh)
      e.device = std::make_shared<SimCommunicator>(o.module);
    // A device already present keeps its own resets and service hours across a new device string;
    // only a fresh device takes them from the options.
    SimIdentity id = o.identity;
    if (!fresh) {
      id.resets = e.device->identity().resets;
      id.serviceHours = e.device->identity().serviceHours;
    }
    e.device->setIdentity(id);
    e.device->setIdentityLayout(o.layout);
    e.device->setWireTiming(o.wireTiming);
    e.device->setFaults(o.faults);
    e.device->loader().setFaults(o.loaderFaults);
    e.device->diriru().setFaults(o.diriruFaults);
    // Plugs the device in again, so a new device string clears an unplug left by an earlier fault.
    e.device->replug();
    // Dropped here so that a device started from state= or with persist=0 never writes the kept
    // file; takeUpState installs it again when persistence applies.
    e.device->setChangedHandler(nullptr); // set again on open when the device string keeps state
    if (!o.statePath.isEmpty())
      e.device->loadParameters(start);
    e.deviceString = deviceString;
  }
  // Every call makes a new port, but all of them share e.device, so what one writes another reads
  // back.
  return std::make_unique<SimPort>(e.device, clock, QStringLiteral("sim:") + deviceString, o);
}

// No options are passed, so takeUpState returns at once and such a port never reads or keeps a
// state file.
std::unique_ptr<BytePort> createSimPort(std::shared_ptr<SimCommunicator> device, Clock *clock) {
  if (!device)
    return nullptr;
  const QString uri = QStringLiteral("sim:") + moduleName(device->module()).toLower();
  return std::make_unique<SimPort>(std::move(device), clock, uri);
}

// A port on a caller-built LineBox, its device being the one the box reaches; it keeps no state
// either.
std::unique_ptr<BytePort> createSimPort(std::shared_ptr<SimLineBox> lineBox, Clock *clock) {
  if (!lineBox)
    return nullptr;
  const std::shared_ptr<SimCommunicator> remote = lineBox->remotePtr();
  return std::make_unique<SimPort>(remote, clock, QStringLiteral("sim:linebox"), std::nullopt,
                                   std::move(lineBox), LineBoxSerial);
}

std::shared_ptr<SimLineBox> simLineBox() {
  return lineBoxEntry().box;
}

// A device made here has default settings and an empty device string, so a later createSimPort for
// the module reconfigures it while keeping its resets and service hours.
std::shared_ptr<SimCommunicator> simDevice(Module module) {
  if (module == Module::None)
    return nullptr;
  Entry &e = registry()[module];
  if (!e.device)
    e.device = std::make_shared<SimCommunicator>(module);
  return e.device;
}

// Ports still holding a device keep it alive through their shared_ptr, but later createSimPort
// calls build new devices and a new LineBox.
void resetSimDevices() {
  registry().clear();
  lineBoxEntry() = LineBoxEntry();
}

// ---------------------------------------------------------------- SimPort

// The real-time timer; released with deleteLater because the data-ready
// handler it runs may destroy the port.
struct SimPort::Timer {
  QTimer *timer = new QTimer;
  ~Timer() {
    timer->stop();
    // Cut off so a timeout arriving before the deferred deletion cannot reach the lambda that
    // captured the destroyed port.
    QObject::disconnect(timer, nullptr, nullptr, nullptr);
    timer->deleteLater();
  }
};

// The wire defaults to the device itself. With a caller's clock no timer exists and the caller
// drives poll() at nextEventUs(); without one the port makes a steady clock and a precise
// single-shot timer that calls poll().
SimPort::SimPort(std::shared_ptr<SimCommunicator> device, Clock *clock, QString uri,
                 std::optional<SimOptions> options, std::shared_ptr<SimWire> wire, QString serial)
    : m_device(std::move(device)), m_wire(wire ? std::move(wire) : m_device), m_serial(std::move(serial)),
      m_clock(clock), m_uri(std::move(uri)), m_options(std::move(options)) {
  if (!m_clock) {
    m_ownClock = std::make_unique<SteadyClock>();
    m_clock = m_ownClock.get();
    m_timer = std::make_unique<Timer>();
    m_timer->timer->setSingleShot(true);
    m_timer->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer->timer, &QTimer::timeout, [this] { poll(); });
  }
}

SimPort::~SimPort() = default;

qint64 SimPort::now() const {
  return m_clock->nowUs();
}

// Only a port built from a device string with persist on, no state= and a device still the
// registry's takes part. An existing file restores the device; with no file and a path other than
// the last one (also the first time, when keptPath is empty), memory is reset to a factory
// device's and resets and hours come from the options, so a new program folder sees a new device.
// With no file and the same path, the device stays as it is in memory. Every later change is then
// written back to the file.
void SimPort::takeUpState() {
  if (!m_options || !m_options->persist || !m_options->statePath.isEmpty())
    return;
  auto it = registry().find(m_device->module());
  if (it == registry().end() || it->second.device != m_device)
    return;
  Entry &e = it->second;
  const QString path = keptPath(m_device->module());
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) {
    m_device->restoreState(f.readAll());
  } else if (e.keptPath != path) {
    // Another program folder: a device that has kept nothing yet.
    const SimCommunicator factory(m_device->module());
    m_device->setMemory(factory.memory());
    SimIdentity id = m_device->identity();
    id.resets = m_options->identity.resets;
    id.serviceHours = m_options->identity.serviceHours;
    m_device->setIdentity(id);
  }
  e.keptPath = path;
  SimCommunicator *device = m_device.get();
  m_device->setChangedHandler([path, device] { keepState(path, *device); });
}

void SimPort::open() {
  if (m_open)
    return;
  // State first, then the link is reset at the current time; a throw on an unplugged wire leaves
  // the port closed.
  takeUpState();
  m_wire->resetLink(now());
  if (m_wire->isUnplugged(now()))
    throw TFT232Exception(QStringLiteral("Device ") + serial() + QStringLiteral(" can not open"));
  m_rx.clear();
  m_open = true;
  // Cleared so a drop after this open is reported again through the data-ready handler.
  m_lostNotified = false;
}

void SimPort::close() {
  if (!m_open)
    return;
  m_open = false;
  m_rx.clear();
  // Resetting the link discards replies still in flight, so they do not reach a later open.
  m_wire->resetLink(now());
  if (m_timer)
    m_timer->timer->stop();
}

bool SimPort::linkLost() const {
  return m_open && m_wire->isUnplugged(now());
}

bool SimPort::collect() {
  const QByteArray due = m_wire->takeDue(now());
  m_rx += due;
  return !due.isEmpty();
}

// Returns 0 when closed; on a dropped link the queue is discarded, so bytes that arrived before
// the drop are no longer readable. Due bytes are collected first, so the count is current also
// between polls.
int SimPort::RxCount() {
  if (!m_open)
    return 0;
  if (linkLost()) {
    m_rx.clear();
    return 0;
  }
  collect();
  return int(m_rx.size());
}

bool SimPort::ReadByte(quint8 &out) {
  if (RxCount() == 0)
    return false;
  out = quint8(m_rx.at(0));
  m_rx.remove(0, 1);
  return true;
}

// After the write the timer is rearmed for the earliest reply or drop the write may have brought;
// the result is the wire's, false once the link has dropped.
bool SimPort::WriteByte(quint8 byte) {
  if (!m_open || linkLost())
    return false;
  const bool ok = m_wire->hostWrite(byte, now());
  schedule();
  return ok;
}

// 0 on success, 1 when closed; the rate is only stored for baudRate() and does not change wire
// timing.
int SimPort::SetBaud(int rate) {
  if (!m_open)
    return 1;
  m_baud = rate;
  return 0;
}

// The earlier of the next due byte and a scheduled drop: with next 5000 and drop 3000 it is 3000.
// -1 when closed or once the drop was reported, so nothing more is scheduled.
qint64 SimPort::nextEventUs() const {
  if (!m_open || m_lostNotified)
    return -1;
  qint64 next = m_wire->nextDueUs();
  const qint64 drop = m_wire->unplugAtUs();
  if (drop >= 0 && (next < 0 || drop < next))
    next = drop;
  return next;
}

void SimPort::poll() {
  if (!m_open)
    return;
  // On a drop the queue is emptied and the handler is called only once; later polls return here
  // without rearming the timer.
  if (m_wire->isUnplugged(now())) {
    m_rx.clear();
    if (!m_lostNotified) {
      m_lostNotified = true;
      notifyDataReady(); // last call: the handler may destroy this port
    }
    return;
  }
  const bool got = collect();
  schedule();
  if (got)
    notifyDataReady(); // last call: the handler may destroy this port
}

// Rounds the wait up to whole milliseconds so the timer never fires early: 1500 µs waits 2 ms, and
// a time already past waits 0 ms, firing on the next event-loop pass.
void SimPort::schedule() {
  if (!m_timer || !m_open)
    return;
  const qint64 next = nextEventUs();
  if (next < 0) {
    m_timer->timer->stop();
    return;
  }
  const qint64 waitUs = std::max<qint64>(0, next - now());
  m_timer->timer->start(int((waitUs + 999) / 1000));
}

} // namespace tolmaset::sim
