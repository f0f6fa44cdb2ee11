// tolmaset-sim: a simulated communicator (or, with --linebox, a simulated
// LineBox whose line reaches the communicator's basic module) on a
// pseudo-terminal. Prints the terminal's path on the first line of stdout
// and serves until SIGINT or SIGTERM.

#include "app/Version.h"
#include "params/ParameterSet.h"
#include "params/SettingsFile.h"
#include "sim/SimCommunicator.h"
#include "sim/SimLineBox.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

using namespace tolmaset;
using namespace tolmaset::sim;

namespace {

// CLOCK_MONOTONIC is the clock the timerfd uses, so absolute deadlines taken from the device line
// up with the timer.
qint64 monotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void complain(const QString &text) {
  QTextStream(stderr) << "tolmaset-sim: " << text << '\n';
}

// Serves one device on the master side of a pseudo-terminal. Reply bytes
// go out when their wire time is over, paced by an absolute timerfd so that
// timer rounding never stretches the wire time.
class PtyServer {
public:
  // Holds only a reference to the wire, which must outlive the server; in main the device and
  // LineBox are declared before it and so are destroyed after it.
  PtyServer(SimWire &device, bool trace) : m_device(device), m_trace(trace) {}
  ~PtyServer() { shut(); }

  // Each failure returns at once with the errno text; descriptors already opened are closed later
  // by the destructor's shut().
  bool start(QString *error) {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
      return fail(error, "cannot create a pseudo-terminal");
    const char *name = ptsname(m_master);
    if (!name)
      return fail(error, "cannot name the pseudo-terminal");
    m_path = QString::fromLocal8Bit(name);
    // Holding the slave open keeps the master readable while no program has
    // the terminal open, and raw mode keeps the line discipline from echoing
    // or translating bytes before the program sets its own mode.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    if (m_slave < 0)
      return fail(error, "cannot open the pseudo-terminal");
    termios t{};
    tcgetattr(m_slave, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(m_slave, TCSANOW, &t);
    // Non-blocking so the read loop in onReadable() ends when the master is drained instead of
    // blocking.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);

    m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timer < 0)
      return fail(error, "cannot create a timer");
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, [this] { onReadable(); });
    m_timerNotifier = new QSocketNotifier(m_timer, QSocketNotifier::Read);
    // Reading the expiration count clears the timer's readable state; the count itself is not
    // needed.
    QObject::connect(m_timerNotifier, &QSocketNotifier::activated, [this] {
      quint64 expirations = 0;
      [[maybe_unused]] const ssize_t n = ::read(m_timer, &expirations, sizeof expirations);
      flush();
    });
    // Starts the wire idle now, so the first host byte is timed from the start of serving.
    m_device.resetLink(monotonicUs());
    return true;
  }

  QString path() const { return m_path; }

private:
  // Must be called right after the failing call so errno still holds its reason.
  static bool fail(QString *error, const char *what) {
    *error = QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return false;
  }

  // Drains the master in 512-byte chunks until read returns 0 or fails (EAGAIN on a drained
  // non-blocking descriptor); all bytes of one chunk are stamped with the same time. The final
  // flush sends replies already due and rearms the timer.
  void onReadable() {
    char buf[512];
    for (;;) {
      const ssize_t n = ::read(m_master, buf, sizeof buf);
      if (n <= 0)
        break;
      const qint64 now = monotonicUs();
      for (ssize_t i = 0; i < n; ++i) {
        if (m_trace)
          QTextStream(stderr) << "<- " << QByteArray(1, buf[i]).toHex() << '\n';
        m_device.hostWrite(quint8(buf[i]), now);
      }
    }
    flush();
  }

  // Both the read path and the timer path end here: due bytes are written, then the next wake-up
  // is set.
  void flush() {
    if (m_master < 0)
      return;
    const qint64 now = monotonicUs();
    const QByteArray due = m_device.takeDue(now);
    if (!due.isEmpty()) {
      if (m_trace)
        QTextStream(stderr) << "-> " << due.toHex(' ') << '\n';
      // A terminal nobody reads fills up; its bytes are lost then, as on a
      // serial line without a listener.
      [[maybe_unused]] const ssize_t n = ::write(m_master, due.constData(), size_t(due.size()));
    }
    qint64 next = m_device.nextDueUs();
    // The first flush after a drop sets the hang-up 50 ms ahead, e.g. a drop seen at 1000000 µs
    // closes the terminal at 1050000 µs; a flush at or after that time shuts the server and leaves
    // the timer unarmed.
    if (m_device.isUnplugged(now)) {
      // A hang-up discards what the terminal holds, so the terminal closes
      // a little after the drop: the program reads what came before it.
      if (m_hangUpAt < 0) {
        complain(QStringLiteral("unplugged"));
        m_hangUpAt = now + HangUpDelayUs;
      } else if (now >= m_hangUpAt) {
        shut();
        return;
      }
      next = m_hangUpAt;
    } else {
      // While plugged, the timer wakes at the earlier of the next due byte and a scheduled drop.
      const qint64 drop = m_device.unplugAtUs();
      if (drop >= 0 && (next < 0 || drop < next))
        next = drop;
    }
    // Left all zero when nothing is pending, which disarms the timer.
    itimerspec at{};
    if (next >= 0) {
      next = std::max(next, now + 1); // zero would disarm the timer
      at.it_value.tv_sec = next / 1000000;
      at.it_value.tv_nsec = long(next % 1000000) * 1000;
    }
    timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &at, nullptr);
  }

  // Unplugging closes the terminal: the program's port sees the hang-up and
  // the path disappears.
  void shut() {
    // The notifiers go before their descriptors are closed; every descriptor is set to -1, so a
    // second call, from the destructor, does nothing and flush() returns early.
    delete m_readNotifier;
    m_readNotifier = nullptr;
    delete m_timerNotifier;
    m_timerNotifier = nullptr;
    for (int *fd : {&m_master, &m_slave, &m_timer}) {
      if (*fd >= 0)
        ::close(*fd);
      *fd = -1;
    }
  }

  // 50000 µs, that is 50 ms between noticing the drop and closing the terminal.
  static constexpr qint64 HangUpDelayUs = 50000;

  SimWire &m_device;
  bool m_trace;
  qint64 m_hangUpAt = -1;
  int m_master = -1;
  int m_slave = -1;
  int m_timer = -1;
  QString m_path;
  QSocketNotifier *m_readNotifier = nullptr;
  QSocketNotifier *m_timerNotifier = nullptr;
};

// QSaveFile replaces the file only after a full write and a successful commit; otherwise false is
// returned and an existing file stays as it was.
bool saveFlash(const QString &path, const QByteArray &flash) {
  QSaveFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(flash) == flash.size() && f.commit();
}

// The member pointer lets one loop both register and parse every identity number option.
struct NumberOption {
  const char *name;
  int max;
  int SimIdentity::*field;
};

// Here the version is set with --firmware, while the device string of a "sim:" port uses version=.
constexpr NumberOption NumberOptions[] = {
    {"serial", 0xFFFF, &SimIdentity::serial},     {"firmware", 0xFF, &SimIdentity::version},
    {"resets", 0xFFFF, &SimIdentity::resets},     {"hours", 255 * 24 + 23, &SimIdentity::serviceHours},
    {"counter", 0xFFFFFF, &SimIdentity::counter},
};

} // namespace

int main(int argc, char **argv) {
  // Signals arrive through a descriptor the event loop watches; blocked
  // before any thread exists so none of them takes a signal instead.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Reply bytes leave at their wire time: no timer slack on top of it.
  prctl(PR_SET_TIMERSLACK, 1UL);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tolmaset-sim"));
  QCoreApplication::setApplicationVersion(programVersion());

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Runs a simulated communicator on a pseudo-terminal and prints the terminal's path on "
                     "the first line. Stops on SIGINT or SIGTERM.\n\nFaults (--fault, repeatable):\n") +
      faultSyntaxHelp() + QStringLiteral("\nFirmware loader faults (--loader-fault, repeatable):\n") +
      loaderFaultSyntaxHelp() +
      QStringLiteral(
          "\nWith --linebox the terminal is a LineBox that dials the basic module (--state sets its "
          "memory, from which it takes the password and parallel mode). LineBox options "
          "(--linebox-option NAME=VALUE, repeatable):\n") +
      lineBoxOptionHelp() + QStringLiteral("\nLineBox faults (--fault with --linebox, repeatable):\n") +
      lineBoxFaultSyntaxHelp() + QStringLiteral("\nDiriru module faults (--diriru-fault, repeatable):\n") +
      diriruFaultSyntaxHelp());
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({QStringLiteral("module"),
                    QStringLiteral("alarm, option, switch or diriru (default alarm)."),
                    QStringLiteral("name"), QStringLiteral("alarm")});
  parser.addOption({QStringLiteral("state"), QStringLiteral("Initial memory from this settings file."),
                    QStringLiteral("FILE.DOR")});
  parser.addOption(
      {QStringLiteral("wire-timing"), QStringLiteral("Each byte takes 1.0417 ms each way (9600 baud).")});
  parser.addOption({QStringLiteral("fault"), QStringLiteral("A fault, e.g. drop:12@read (see above)."),
                    QStringLiteral("fault")});
  parser.addOption({QStringLiteral("identity"),
                    QStringLiteral("Identity reply layout: service (default), counter or alternate."),
                    QStringLiteral("layout"), QStringLiteral("service")});
  // Each table entry becomes an option taking a value N.
  for (const NumberOption &o : NumberOptions)
    parser.addOption(
        {QString::fromLatin1(o.name), QStringLiteral("Identity value %1.").arg(o.name), QStringLiteral("N")});
  parser.addOption({QStringLiteral("loader-fault"),
                    QStringLiteral("A fault of the firmware loader (see below), repeatable."),
                    QStringLiteral("fault")});
  parser.addOption({QStringLiteral("flash-out"),
                    QStringLiteral("Save what the firmware loader received (10 bytes a frame) to FILE."),
                    QStringLiteral("FILE")});
  parser.addOption({QStringLiteral("diriru-fault"),
                    QStringLiteral("A fault of the Diriru module's message upload (see below), repeatable."),
                    QStringLiteral("fault")});
  parser.addOption(
      {QStringLiteral("messages-out"),
       QStringLiteral("Save each message the Diriru module receives to DIR/location.bin, h1.bin, "
                      "h2.bin, h3.bin."),
       QStringLiteral("DIR")});
  parser.addOption({QStringLiteral("trace"), QStringLiteral("Print every byte on stderr.")});
  parser.addOption({QStringLiteral("linebox"), QStringLiteral("Serve a LineBox instead (see below).")});
  parser.addOption({QStringLiteral("linebox-option"),
                    QStringLiteral("A LineBox option NAME=VALUE, repeatable."), QStringLiteral("option")});
  // Short forms of three LineBox options; they are folded into the LineBox settings below.
  for (const char *name : {"password", "parallel", "delay"})
    parser.addOption({QString::fromLatin1(name),
                      QStringLiteral("Same as --linebox-option %1=VALUE.").arg(QString::fromLatin1(name)),
                      QStringLiteral("value")});
  // Exit code 2 marks a usage error, 1 a system failure and 0 a normal end.
  if (!parser.parse(app.arguments())) {
    complain(parser.errorText());
    return 2;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    QTextStream(stdout) << parser.helpText();
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    QTextStream(stdout) << "tolmaset-sim " << programVersion() << '\n';
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) {
    complain(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    return 2;
  }

  const Module module = moduleFromName(parser.value(QStringLiteral("module")));
  if (module == Module::None) {
    complain(QStringLiteral("unknown module \"%1\"").arg(parser.value(QStringLiteral("module"))));
    return 2;
  }
  const bool lineBoxMode = parser.isSet(QStringLiteral("linebox"));
  // In LineBox mode the communicator is the one the LineBox dials, so only alarm is allowed.
  if (lineBoxMode && module != Module::Alarm) {
    complain(QStringLiteral("the LineBox dials the basic module: --module alarm"));
    return 2;
  }
  // Lives on main's stack for the whole run; the LineBox and the save handlers refer to it without
  // owning it.
  SimCommunicator device(module);

  // Only options given overwrite the defaults, each checked against 0 and its table maximum before
  // being stored through the member pointer.
  SimIdentity id;
  for (const NumberOption &o : NumberOptions) {
    const QString name = QString::fromLatin1(o.name);
    if (!parser.isSet(name))
      continue;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < 0 || v > o.max) {
      complain(QStringLiteral("bad value for --%1").arg(name));
      return 2;
    }
    id.*o.field = v;
  }
  device.setIdentity(id);

  // Defaults to "service"; the comparison is case-sensitive.
  const QString layout = parser.value(QStringLiteral("identity"));
  if (layout == u"alternate")
    device.setIdentityLayout(IdentityLayout::Alternate);
  else if (layout == u"service")
    device.setIdentityLayout(IdentityLayout::Service);
  else if (layout == u"counter")
    device.setIdentityLayout(IdentityLayout::Counter);
  else {
    complain(QStringLiteral("bad value for --identity"));
    return 2;
  }

  SimLineBoxOptions lineBoxOptions;
  // Wire timing goes both to the LineBox options here and to the device further down.
  lineBoxOptions.wireTiming = parser.isSet(QStringLiteral("wire-timing"));
  // Short-form options are appended after the --linebox-option values, so they are applied after
  // them.
  QStringList lineBoxSettings = parser.values(QStringLiteral("linebox-option"));
  for (const char *name : {"password", "parallel", "delay"})
    if (parser.isSet(QString::fromLatin1(name)))
      lineBoxSettings.append(QString::fromLatin1(name) + u'=' + parser.value(QString::fromLatin1(name)));
  // With --linebox the --fault texts become LineBox faults; without it any LineBox setting is a
  // usage error.
  if (lineBoxMode) {
    for (const QString &text : parser.values(QStringLiteral("fault")))
      lineBoxSettings.append(QStringLiteral("fault=") + text);
  } else if (!lineBoxSettings.isEmpty()) {
    complain(QStringLiteral("LineBox options need --linebox"));
    return 2;
  }
  // Split at the first '=', so a value may itself contain '='.
  for (const QString &setting : std::as_const(lineBoxSettings)) {
    const qsizetype eq = setting.indexOf(u'=');
    QString why;
    if (eq < 0 || !setLineBoxOption(lineBoxOptions, setting.left(eq), setting.mid(eq + 1), &why)) {
      complain(eq < 0 ? QStringLiteral("LineBox option \"%1\" needs NAME=VALUE").arg(setting) : why);
      return 2;
    }
  }

  QList<SimFault> faults; // with --linebox the faults are the LineBox's
  // In LineBox mode the device gets an empty fault list, since the faults belong to the LineBox.
  const QStringList faultTexts = lineBoxMode ? QStringList() : parser.values(QStringLiteral("fault"));
  for (const QString &text : faultTexts) {
    SimFault f;
    QString why;
    if (!parseFault(text, f, &why)) {
      complain(why);
      return 2;
    }
    faults.append(f);
  }
  device.setFaults(faults);
  SimLoaderFaults loaderFaults;
  for (const QString &text : parser.values(QStringLiteral("loader-fault"))) {
    QString why;
    if (!parseLoaderFault(text, loaderFaults, &why)) {
      complain(why);
      return 2;
    }
  }
  device.loader().setFaults(loaderFaults);
  const QString flashOut = parser.value(QStringLiteral("flash-out"));
  if (!flashOut.isEmpty()) {
    // Captures the device by reference, which holds because the device outlives the event loop.
    device.loader().onFinished = [&device, flashOut] {
      if (!saveFlash(flashOut, device.loader().flash()))
        complain(QStringLiteral("cannot save the flash to %1").arg(flashOut));
    };
  }
  SimDiriruFaults diriruFaults;
  for (const QString &text : parser.values(QStringLiteral("diriru-fault"))) {
    QString why;
    if (!parseDiriruFault(text, diriruFaults, &why)) {
      complain(why);
      return 2;
    }
  }
  device.diriru().setFaults(diriruFaults);
  const QString messagesOut = parser.value(QStringLiteral("messages-out"));
  if (!messagesOut.isEmpty()) {
    // Each message is saved as soon as it ends, so it survives even if the program is stopped
    // later.
    device.diriru().onMessageEnded = [&device, messagesOut](char digit) {
      if (!device.diriru().saveMessage(digit, messagesOut))
        complain(QStringLiteral("cannot save a message to %1").arg(messagesOut));
    };
  }
  device.setWireTiming(parser.isSet(QStringLiteral("wire-timing")));

  // Loaded after the whole setup; an unreadable file exits with 2 before any terminal exists.
  if (parser.isSet(QStringLiteral("state"))) {
    ParameterSet p;
    QString why;
    if (!ReadSettingsFile(parser.value(QStringLiteral("state")), p, &why)) {
      complain(QStringLiteral("%1: %2").arg(parser.value(QStringLiteral("state")), why));
      return 2;
    }
    device.loadParameters(p);
  }

  // The signals were blocked at the start, so they wait on this descriptor; reading one clears it
  // and quit() ends app.exec().
  const int sigfd = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (sigfd < 0) {
    complain(QStringLiteral("cannot watch signals"));
    return 1;
  }
  QSocketNotifier signalNotifier(sigfd, QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [sigfd] {
    signalfd_siginfo info{};
    [[maybe_unused]] const ssize_t n = ::read(sigfd, &info, sizeof info);
    QCoreApplication::quit();
  });

  std::unique_ptr<SimLineBox> lineBox;
  if (lineBoxMode) {
    // The LineBox's line reaches the basic module, which is not served itself.
    lineBox =
        std::make_unique<SimLineBox>(std::shared_ptr<SimCommunicator>(&device, [](SimCommunicator *) {}));
    lineBox->setOptions(lineBoxOptions);
  }
  // The terminal serves the LineBox when there is one, and otherwise the device directly.
  PtyServer server(lineBox ? static_cast<SimWire &>(*lineBox) : static_cast<SimWire &>(device),
                   parser.isSet(QStringLiteral("trace")));
  QString why;
  if (!server.start(&why)) {
    complain(why);
    return 1;
  }
  // Flushed at once so a parent reading stdout gets the path before serving begins.
  std::fprintf(stdout, "%s\n", server.path().toLocal8Bit().constData());
  std::fflush(stdout);

  // After the loop ends, a loader transfer that never finished still has its received bytes saved
  // to the flash file.
  app.exec();
  ::close(sigfd);
  // A transfer cut short still leaves what arrived.
  if (!flashOut.isEmpty() && !device.loader().finished() && !device.loader().flash().isEmpty())
    saveFlash(flashOut, device.loader().flash());
  // With --messages-out, the messages the Diriru module holds are saved once more on the way out.
  if (!messagesOut.isEmpty())
    device.diriru().saveMessages(messagesOut);
  return 0;
}
