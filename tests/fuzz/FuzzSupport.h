#pragma once
// Shared pieces of the fuzz targets: the input as a QByteArray that owns no
// copy (so a read past its end lands in the sanitizer's red zone), a check
// that aborts with a message, and a scratch file for readers that take a path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tolmaset::fuzz {

inline QByteArray input(const uint8_t *data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

[[noreturn]] inline void fail(const char *what, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

#define FUZZ_CHECK(cond)                                                                                     \
  do {                                                                                                       \
    if (!(cond))                                                                                             \
      ::tolmaset::fuzz::fail(#cond, __FILE__, __LINE__);                                                     \
  } while (false)

// A file in a folder of its own (in memory where the system offers it) that
// lives as long as the process; each call replaces its content.
inline QString scratchFile(const QByteArray &content, const char *name = "input") {
  static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                               ? QStringLiteral("/dev/shm/tolmaset-fuzz-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/tolmaset-fuzz-XXXXXX"));
  const QString path = dir.filePath(QString::fromLatin1(name));
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
    fail("scratch file written", __FILE__, __LINE__);
  return path;
}

} // namespace tolmaset::fuzz
