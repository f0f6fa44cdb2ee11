#include "device/FtdiPort.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <array>
#include <atomic>
#include <libusb.h>
#include <mutex>
#include <thread>

#include <ftdi.h>

namespace tolmaset {

quint32 DeviceCount = 0;
QString DeviceString;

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

int GetFTDeviceCount() {
  Context ctx(ftdi_new());
  if (!ctx)
    return FT_IO_ERROR;
  const Scan scan(ctx.get());
  if (scan.status() != FT_OK)
    return scan.status();
  DeviceCount = quint32(scan.devices().size());
  return FT_OK;
}

int GetFTDeviceSerialNo(int index) {
  return listingString(index, 0, &DeviceString);
}

int GetFTDeviceDescription(int index) {
  return listingString(index, 1, &DeviceString);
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

// State shared by the port (owner's thread), its reader thread and the
// queued notifications; a notification that arrives after close finds no
// port and does nothing.
struct FtdiShared {
  std::mutex mutex;
  QByteArray queue;
  qsizetype head = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> lost{false};
  std::atomic<bool> notifyPending{false};
  FtdiPort *port = nullptr;      // owner's thread only
  std::function<void()> deliver; // owner's thread only
};

struct FtdiPort::Impl {
  Context ctx;
  std::shared_ptr<FtdiShared> shared;
  QPointer<QObject> notifier;
  std::thread reader;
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

void readerLoop(ftdi_context *ctx, std::shared_ptr<FtdiShared> shared, QObject *notifier) {
  unsigned char buf[4096];
  while (!shared->stop) {
    // Returns after one latency period (1 ms) with whatever came in.
    const int n = ftdi_read_data(ctx, buf, sizeof buf);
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

FtdiPort::FtdiPort(const QString &serial) : m_serial(serial) {}

FtdiPort::~FtdiPort() {
  close();
}

void FtdiPort::open() {
  close();
  const auto fail = [this] {
    throw TFT232Exception(QStringLiteral("Device ") + m_serial + QStringLiteral(" can not open"));
  };
  if (m_serial.isEmpty())
    fail();
  Context ctx(ftdi_new());
  if (!ctx)
    fail();
  libusb_device *found = nullptr;
  {
    const Scan scan(ctx.get());
    if (scan.status() != FT_OK)
      fail();
    const QByteArray wanted = m_serial.toLatin1();
    for (libusb_device *dev : scan.devices()) {
      Strings s;
      if (readStrings(ctx.get(), dev, s) == FT_OK && wanted == s.serial) {
        found = dev;
        break;
      }
    }
    // The open handle keeps its own reference to the device once the
    // lists are freed.
    if (!found || ftdi_usb_open_dev(ctx.get(), found) < 0)
      fail();
  }
  ftdi_set_latency_timer(ctx.get(), 1);
  // 8N1 without flow control whatever the previous user left behind.
  ftdi_set_line_property(ctx.get(), BITS_8, STOP_BIT_1, NONE);
  ftdi_setflowctrl(ctx.get(), SIO_DISABLE_FLOW_CTRL);
  ctx->usb_read_timeout = kReadTimeoutMs;
  ctx->usb_write_timeout = kWriteTimeoutMs;

  d = std::make_unique<Impl>();
  d->ctx = std::move(ctx);
  d->shared = std::make_shared<FtdiShared>();
  d->shared->port = this;
  d->shared->deliver = [this] { notifyDataReady(); };
  d->notifier = new QObject;
  d->reader = std::thread(readerLoop, d->ctx.get(), d->shared, d->notifier.data());
  m_lastStatus = FT_OK;
}

void FtdiPort::close() {
  if (!d)
    return;
  d->shared->stop = true;
  if (d->reader.joinable())
    d->reader.join();
  d->shared->port = nullptr;
  d->shared->deliver = nullptr;
  ftdi_usb_close(d->ctx.get());
  // A close from inside a notification must not delete the object that is
  // delivering it.
  if (d->notifier)
    d->notifier->deleteLater();
  d.reset();
}

bool FtdiPort::isOpen() const {
  return d != nullptr;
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
  return ftdi_write_data(d->ctx.get(), &b, 1) == 1;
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
  return ftdiToStatus(ftdi_setdtr(d->ctx.get(), clear ? 0 : 1));
}

int FtdiPort::Rts(bool clear) {
  if (!d)
    return FT_DEVICE_NOT_OPENED;
  return ftdiToStatus(ftdi_setrts(d->ctx.get(), clear ? 0 : 1));
}

bool FtdiPort::SetBitModeReset(quint8 mask, quint8 mode) {
  if (!d) {
    m_lastStatus = FT_DEVICE_NOT_OPENED;
    return false;
  }
  m_lastStatus = ftdiToStatus(ftdi_set_bitmode(d->ctx.get(), mask, mode));
  return m_lastStatus == FT_OK;
}

int FtdiPort::SetBaud(int rate) {
  if (!d)
    return FT_DEVICE_NOT_OPENED;
  const int rc = ftdi_set_baudrate(d->ctx.get(), rate);
  if (rc == -1)
    return FT_INVALID_BAUD_RATE;
  return ftdiToStatus(rc);
}

bool FtdiPort::linkLost() const {
  return d && d->shared->lost;
}

} // namespace tolmaset
