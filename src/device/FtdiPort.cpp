#include "device/FtdiPort.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <libusb.h>
#include <mutex>
#include <thread>

#include <ftdi.h>

namespace tolmaset {

namespace {

constexpr int kFtdiVendor = 0x0403;
// FT232R/FT245R, FT2232, FT4232, FT232H, FT230X and friends.
constexpr int kFtdiProducts[] = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// A reader that never hears back must still notice a close request soon.
constexpr int kReadTimeoutMs = 200;
constexpr int kWriteTimeoutMs = 1000;

struct ContextDeleter {
  void operator()(ftdi_context *c) const { ftdi_free(c); }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

// Every attached FTDI device, from one pass over the product ids. The lists
// libftdi hands out (and so the device references) live as long as the
// scan; it is neither copied nor moved, so no list is ever freed twice.
class Scan {
public:
  explicit Scan(ftdi_context *ctx) {
    for (std::size_t i = 0; i < std::size(kFtdiProducts); ++i) {
      const int n = ftdi_usb_find_all(ctx, &m_heads[i], kFtdiVendor, kFtdiProducts[i]);
      if (n < 0) {
        m_status = n == -3 ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
        return;
      }
      for (ftdi_device_list *p = m_heads[i]; p; p = p->next)
        m_devices.append(p->dev);
    }
  }
  ~Scan() {
    for (ftdi_device_list *&head : m_heads)
      ftdi_list_free(&head);
  }
  Scan(const Scan &) = delete;
  Scan &operator=(const Scan &) = delete;

  int status() const { return m_status; } // an FtStatus
  const QList<libusb_device *> &devices() const { return m_devices; }

private:
  std::array<ftdi_device_list *, std::size(kFtdiProducts)> m_heads{};
  QList<libusb_device *> m_devices;
  int m_status = FT_OK;
};

// The 128-byte buffers hold the longest string descriptor libusb returns.
struct Strings {
  char description[128] = {};
  char serial[128] = {};
};

int readStrings(ftdi_context *ctx, libusb_device *dev, Strings &s) {
  const int rc = ftdi_usb_get_strings(ctx, dev, nullptr, 0, s.description, sizeof s.description, s.serial,
                                      sizeof s.serial);
  if (rc == 0)
    return FT_OK;
  // -4: the device could not be opened to ask for its strings.
  return rc == -4 ? FT_DEVICE_NOT_OPENED : FT_IO_ERROR;
}

// Listing by index: what = 0 for the serial number, 1 for the description.
int listingString(int index, int what, QString *out) {
  Context ctx(ftdi_new());
  if (!ctx)
    return FT_IO_ERROR;
  const Scan scan(ctx.get());
  if (scan.status() != FT_OK)
    return scan.status();
  if (index < 0 || index >= scan.devices().size())
    return FT_DEVICE_NOT_FOUND;
  Strings s;
  if (const int st = readStrings(ctx.get(), scan.devices()[index], s); st != FT_OK)
    return st;
  *out = what == 0 ? deviceStringFromBuffer(s.serial, sizeof s.serial)
                   : deviceStringFromBuffer(s.description, sizeof s.description);
  return FT_OK;
}

} // namespace

QString deviceStringFromBuffer(const char *buffer, int size) {
  constexpr int kKept = 49;
  int n = 0;
  while (n < size && n < kKept && buffer[n] != '\0')
    ++n;
  return QString::fromLatin1(buffer, n);
}

QString ftListingErrorText(const QString &operation, int status) {
  const char *what = nullptr;
  switch (status) {
  case FT_OK:
    return {};
  case FT_INVALID_HANDLE:
    what = " - Invalid Handle...";
    break;
  case FT_DEVICE_NOT_FOUND:
    what = " - Device Not Found....";
    break;
  case FT_DEVICE_NOT_OPENED:
    what = " - Device Not Opened...";
    break;
  case FT_IO_ERROR:
    what = " - General IO Error...";
    break;
  case FT_INSUFFICIENT_RESOURCES:
    what = " - Insufficient Resources...";
    break;
  case FT_INVALID_PARAMETER:
    what = " - Invalid Parameter ...";
    break;
  default:
    return operation + QStringLiteral(" - status %1").arg(status);
  }
  return operation + QLatin1String(what);
}

int GetFTDeviceCount(quint32 *count) {
  Context ctx(ftdi_new());
  if (!ctx)
    return FT_IO_ERROR;
  const Scan scan(ctx.get());
  if (scan.status() != FT_OK)
    return scan.status();
  *count = quint32(scan.devices().size());
  return FT_OK;
}

int GetFTDeviceSerialNo(int index, QString *text) {
  return listingString(index, 0, text);
}

int GetFTDeviceDescription(int index, QString *text) {
  return listingString(index, 1, text);
}

QList<FtdiDeviceInfo> listFtdiDevices(QString *error) {
  // One pass over the bus instead of the count-then-index calls, so a
  // device plugged in between them cannot shift the indexes.
  QList<FtdiDeviceInfo> result;
  Context ctx(ftdi_new());
  if (!ctx) {
    if (error)
      *error = ftListingErrorText(QStringLiteral("GetFTDeviceCount"), FT_IO_ERROR);
    return {};
  }
  const Scan scan(ctx.get());
  if (scan.status() != FT_OK) {
    if (error)
      *error = ftListingErrorText(QStringLiteral("GetFTDeviceCount"), scan.status());
    return {};
  }
  for (libusb_device *dev : scan.devices()) {
    Strings s;
    // A device another program holds may refuse its strings; it is still
    // listed so that the indexes match the count.
    readStrings(ctx.get(), dev, s);
    result.append({deviceStringFromBuffer(s.serial, sizeof s.serial),
                   deviceStringFromBuffer(s.description, sizeof s.description)});
  }
  if (error)
    error->clear();
  return result;
}

QStringList ftdiSerialsWithDescription(const QString &description, QString *error) {
  QStringList serials;
  for (const FtdiDeviceInfo &d : listFtdiDevices(error))
    if (d.description == description)
      serials.append(d.serial);
  return serials;
}

// ---------------------------------------------------------------- libftdi calls

namespace {

ftdi_context *libftdiCreate() {
  return ftdi_new();
}

void libftdiDestroy(ftdi_context *ctx) {
  ftdi_free(ctx);
}

int libftdiOpenBySerial(ftdi_context *ctx, int vendor, int product, const char *serial) {
  // libftdi opens only the devices of that vendor and product, and each of
  // them only as long as it takes to read its serial number.
  return ftdi_usb_open_desc(ctx, vendor, product, nullptr, serial);
}

void libftdiPrepare(ftdi_context *ctx) {
  ftdi_set_latency_timer(ctx, 1);
  // 8N1 without flow control whatever the previous user left behind.
  ftdi_set_line_property(ctx, BITS_8, STOP_BIT_1, NONE);
  ftdi_setflowctrl(ctx, SIO_DISABLE_FLOW_CTRL);
  ctx->usb_read_timeout = kReadTimeoutMs;
  ctx->usb_write_timeout = kWriteTimeoutMs;
}

void libftdiClose(ftdi_context *ctx) {
  ftdi_usb_close(ctx);
}

int libftdiRead(ftdi_context *ctx, unsigned char *buf, int size) {
  // libftdi goes on with further transfers until it has all it was asked
  // for: asking for one byte makes one transfer at most, and the rest of
  // that transfer then comes from libftdi's buffer without another.
  int n = ftdi_read_data(ctx, buf, 1);
  if (n == 1 && size > 1 && ctx->readbuffer_remaining > 0) {
    const int more = ftdi_read_data(ctx, buf + 1, std::min(size - 1, int(ctx->readbuffer_remaining)));
    if (more > 0)
      n += more;
  }
  return n;
}

int libftdiWrite(ftdi_context *ctx, const unsigned char *buf, int size) {
  return ftdi_write_data(ctx, buf, size);
}

int libftdiSetBitmode(ftdi_context *ctx, unsigned char mask, unsigned char mode) {
  return ftdi_set_bitmode(ctx, mask, mode);
}

constexpr FtdiOps kLibftdi{libftdiCreate,     libftdiDestroy, libftdiOpenBySerial, libftdiPrepare,
                           libftdiClose,      libftdiRead,    libftdiWrite,        ftdi_set_baudrate,
                           libftdiSetBitmode, ftdi_setdtr,    ftdi_setrts};

} // namespace

const FtdiOps &libftdiOps() {
  return kLibftdi;
}

// ---------------------------------------------------------------- the port

// State shared by the port (owner's thread), its reader thread and the
// queued notifications; a notification that arrives after close finds no
// port and does nothing.
struct FtdiShared {
  // Every call on the context holds io. The owner takes gate first, and the
  // reader passes gate before each read, so a waiting owner comes next.
  std::mutex gate;
  std::mutex io;
  std::mutex mutex; // the receive queue
  QByteArray queue;
  qsizetype head = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};
  std::atomic<bool> notifyPending{false};
  FtdiPort *port = nullptr;      // owner's thread only
  std::function<void()> deliver; // owner's thread only
};

struct FtdiPort::Impl {
  std::shared_ptr<FtdiShared> shared;
  std::thread reader;
};

// The search for the device on a thread of its own. The context is the
// search's until it is done.
struct FtdiPort::Search {
  std::thread thread;
  std::atomic<bool> done{false};
  ftdi_context *ctx = nullptr;
  bool opened = false;
};

// What a queued call from another thread reaches the port by; cleared when
// the port goes.
struct FtdiPort::Anchor {
  std::function<void()> deliver; // owner's thread only
};

namespace {

void postNotification(const std::shared_ptr<FtdiShared> &shared, QObject *notifier) {
  if (shared->notifyPending.exchange(true))
    return;
  QMetaObject::invokeMethod(
      notifier,
      [shared] {
        shared->notifyPending = false;
        if (shared->port && shared->deliver)
          shared->deliver();
      },
      Qt::QueuedConnection);
}

void readerLoop(const FtdiOps *ops, ftdi_context *ctx, std::shared_ptr<FtdiShared> shared,
                QObject *notifier) {
  unsigned char buf[512];
  while (!shared->stop) {
    int n = 0;
    {
      std::unique_lock gate(shared->gate);
      std::lock_guard io(shared->io);
      gate.unlock();
      // Returns after one latency period (1 ms) with whatever came in.
      n = ops->read(ctx, buf, int(sizeof buf));
    }
    if (n > 0) {
      {
        std::lock_guard lock(shared->mutex);
        shared->queue.append(reinterpret_cast<const char *>(buf), n);
      }
      postNotification(shared, notifier);
    } else if (n < 0 && n != LIBUSB_ERROR_TIMEOUT && n != LIBUSB_ERROR_INTERRUPTED) {
      // Unplugged (no device), or the bus gave up on it.
      shared->lost = true;
      postNotification(shared, notifier);
      return;
    }
  }
}

int ftdiToStatus(int rc) {
  if (rc >= 0)
    return FT_OK;
  return FT_IO_ERROR;
}

} // namespace

FtdiPort::FtdiPort(const QString &serial, const FtdiOps &ops)
    : m_serial(serial), m_anchor(std::make_shared<Anchor>()), m_ops(&ops) {
  m_anchor->deliver = [this] { notifyDataReady(); };
}

FtdiPort::~FtdiPort() {
  close();
  m_anchor->deliver = nullptr;
  if (m_ctx)
    m_ops->destroy(m_ctx);
  // A notification on its way must not find the object gone.
  if (m_notifier)
    m_notifier->deleteLater();
}

void FtdiPort::beginOpen() {
  if (m_search && !m_search->done)
    return; // already looking
  close();
  if (!m_notifier)
    m_notifier = new QObject;
  auto search = std::make_shared<Search>();
  search->ctx = m_ctx;
  m_ctx = nullptr; // the search's until it is done
  m_search = search;
  if (m_serial.isEmpty()) {
    search->done = true;
    return;
  }
  search->thread = std::thread(
      [search, ops = m_ops, serial = m_serial.toLatin1(), notifier = m_notifier, anchor = m_anchor] {
        if (!search->ctx)
          search->ctx = ops->create();
        if (search->ctx) {
          for (const int product : kFtdiProducts)
            if (ops->openBySerial(search->ctx, kFtdiVendor, product, serial.constData()) == 0) {
              ops->prepare(search->ctx);
              search->opened = true;
              break;
            }
        }
        search->done = true;
        // The port joins this thread before its notifier goes.
        QMetaObject::invokeMethod(
            notifier,
            [anchor] {
              if (anchor->deliver)
                anchor->deliver();
            },
            Qt::QueuedConnection);
      });
}

bool FtdiPort::openDone() const {
  return !m_search || m_search->done;
}

void FtdiPort::finishOpen() {
  if (!m_search)
    beginOpen();
  const std::shared_ptr<Search> search = std::move(m_search);
  if (search->thread.joinable())
    search->thread.join();
  m_ctx = search->ctx;
  if (!search->opened)
    throw TFT232Exception(QStringLiteral("Device ") + m_serial + QStringLiteral(" can not open"));

  d = std::make_unique<Impl>();
  d->shared = std::make_shared<FtdiShared>();
  d->shared->port = this;
  d->shared->deliver = [this] { notifyDataReady(); };
  d->reader = std::thread(readerLoop, m_ops, m_ctx, d->shared, m_notifier);
  m_lastStatus = FT_OK;
}

void FtdiPort::open() {
  beginOpen();
  finishOpen();
}

// A search nobody waits for any more: its outcome is dropped.
void FtdiPort::dropSearch() {
  const std::shared_ptr<Search> search = std::move(m_search);
  if (search->thread.joinable())
    search->thread.join();
  m_ctx = search->ctx;
  if (search->opened)
    m_ops->close(m_ctx);
}

void FtdiPort::close() {
  if (m_search)
    dropSearch();
  if (!d)
    return;
  d->shared->stop = true;
  if (d->reader.joinable())
    d->reader.join();
  d->shared->port = nullptr;
  d->shared->deliver = nullptr;
  m_ops->close(m_ctx);
  d.reset();
}

bool FtdiPort::isOpen() const {
  return d != nullptr;
}

// Runs a call on the open context, after the reader's transfer in progress.
template <class Call> int FtdiPort::onContext(Call call) {
  FtdiShared &s = *d->shared;
  std::lock_guard gate(s.gate);
  std::lock_guard io(s.io);
  return call(m_ctx);
}

bool FtdiPort::ReadByte(quint8 &out) {
  if (!d)
    return false;
  FtdiShared &s = *d->shared;
  std::lock_guard lock(s.mutex);
  if (s.head >= s.queue.size())
    return false;
  out = quint8(s.queue[s.head++]);
  if (s.head == s.queue.size()) {
    s.queue.clear();
    s.head = 0;
  }
  return true;
}

bool FtdiPort::WriteByte(quint8 byte) {
  if (!d)
    return false;
  const unsigned char b = byte;
  return onContext([&](ftdi_context *ctx) { return m_ops->write(ctx, &b, 1); }) == 1;
}

int FtdiPort::RxCount() {
  if (!d)
    return 0;
  std::lock_guard lock(d->shared->mutex);
  return int(d->shared->queue.size() - d->shared->head);
}

int FtdiPort::Dtr(bool clear) {
  if (!d)
    return FT_DEVICE_NOT_OPENED;
  return ftdiToStatus(onContext([&](ftdi_context *ctx) { return m_ops->setDtr(ctx, clear ? 0 : 1); }));
}

int FtdiPort::Rts(bool clear) {
  if (!d)
    return FT_DEVICE_NOT_OPENED;
  return ftdiToStatus(onContext([&](ftdi_context *ctx) { return m_ops->setRts(ctx, clear ? 0 : 1); }));
}

bool FtdiPort::SetBitModeReset(quint8 mask, quint8 mode) {
  if (!d) {
    m_lastStatus = FT_DEVICE_NOT_OPENED;
    return false;
  }
  m_lastStatus =
      ftdiToStatus(onContext([&](ftdi_context *ctx) { return m_ops->setBitmode(ctx, mask, mode); }));
  return m_lastStatus == FT_OK;
}

int FtdiPort::SetBaud(int rate) {
  if (!d)
    return FT_DEVICE_NOT_OPENED;
  const int rc = onContext([&](ftdi_context *ctx) { return m_ops->setBaudrate(ctx, rate); });
  if (rc == -1)
    return FT_INVALID_BAUD_RATE;
  return ftdiToStatus(rc);
}

bool FtdiPort::linkLost() const {
  return d && d->shared->lost;
}

} // namespace tolmaset
