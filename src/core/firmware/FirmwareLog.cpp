/*
 * Writes the firmware transfer log through a LineFile. create() recreates the file and writes a
 * time stamp, a rule and the send/receive heading. Each line() of text is converted to the legacy
 * code page before it is written. finish() writes the closing rule and time stamp and closes the
 * file, and does nothing when the file is not open.
 */
#include "firmware/FirmwareLog.h"

#include "app/CommLog.h"
#include "app/ProgramFolder.h"
#include "texts/CodePage.h"
#include "texts/LanguageTable.h"

namespace tolmaset {

namespace {
const char kRule[] = "========================";
}

QString FirmwareLog::defaultPath() {
  return programFolder() + QStringLiteral("LOG_FW_file.TXT");
}

FirmwareLog::FirmwareLog(QString path) : m_path(std::move(path)) {}

FirmwareLog::~FirmwareLog() = default;

bool FirmwareLog::create(const LanguageTable &texts) {
  if (!m_file.create(path()))
    return false;
  line(CommLog::timeStamp());
  line(QString::fromLatin1(kRule));
  line(texts.message(36) + QStringLiteral("<=>") + texts.message(37));
  return true;
}

void FirmwareLog::line(const QString &text) {
  line(toLegacy(text));
}

void FirmwareLog::line(const QByteArray &raw) {
  m_file.writeLine(raw);
}

void FirmwareLog::finish() {
  if (!m_file.isOpen())
    return;
  line(QString::fromLatin1(kRule));
  line(CommLog::timeStamp());
  m_file.close();
}

} // namespace tolmaset
