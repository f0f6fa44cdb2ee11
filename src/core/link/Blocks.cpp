/*
 * Ties each module to its declared layout and sends building and decoding through the shared
 * interpreter; the per-module entry points only fix the module. buildFrame and readBlock look the
 * module up in moduleInfo and stop early for a module without a block. The byte helpers build one
 * frame and cut it either to the sent length or to the whole block image. textRefusal searches
 * every layout for an element that holds the key as a text.
 */
#include "link/Blocks.h"

#include "texts/LanguageTable.h"

namespace tolmaset {

bool BuildAlarmFrame(const ParameterSet &p, TxFrame &f, QString *why) {
  return buildFrame(Module::Alarm, p, f, why);
}

bool BuildOptionFrame(const ParameterSet &p, TxFrame &f, QString *why) {
  return buildFrame(Module::Option, p, f, why);
}

bool BuildSwitchFrame(const ParameterSet &p, TxFrame &f, QString *why) {
  return buildFrame(Module::Switch, p, f, why);
}

bool buildFrame(Module m, const ParameterSet &p, TxFrame &f, QString *why) {
  const ModuleInfo &info = moduleInfo(m);
  if (!info.hasBlock()) {
    // Clearing f keeps a failed build from leaving an earlier frame that could still be sent.
    f = TxFrame();
    if (why)
      *why = QStringLiteral("no parameter block for this module");
    return false;
  }
  return buildWithLayout(*info.layout, p, f, why);
}

QByteArray buildFrameBytes(Module m, const ParameterSet &p, QString *why) {
  TxFrame f;
  return buildFrame(m, p, f, why) ? f.bytes(frameLength(m)) : QByteArray();
}

QByteArray buildBlockBytes(Module m, const ParameterSet &p, QString *why) {
  TxFrame f;
  return buildFrame(m, p, f, why) ? f.bytes(blockLength(m)) : QByteArray();
}

QString textRefusal(QStringView key, const QString &text) {
  // Any block that stores it will do; else the first one says why.
  QString first;
  for (const ModuleInfo &info : modules()) {
    if (!info.hasBlock())
      continue;
    for (const Element &e : info.layout->elements) {
      if (!holdsText(e) || key != QStringView(e.rule.key))
        continue;
      const QString reason = textRefusalAt(e, text);
      if (reason.isEmpty())
        return {};
      if (first.isEmpty())
        first = QStringLiteral("'%1' cannot be stored: %2").arg(text, reason);
    }
  }
  return first;
}

QString blockErrorText(BlockError e, const LanguageTable &texts) {
  const QString crlf = QStringLiteral("\r\n");
  // None, and any value not listed, ends in the empty string below.
  switch (e) {
  case BlockError::WrongLength:
    return texts.message(51) + crlf + texts.message(52);
  case BlockError::Eeprom:
    return texts.message(49) + crlf + texts.message(50);
  case BlockError::InternalMemory:
    return QStringLiteral("Internal memory error!");
  case BlockError::None:
    break;
  }
  return {};
}

BlockError ReadAlarmBlock(const QByteArray &reply, ParameterSet &p) {
  return readBlock(Module::Alarm, reply, p);
}

BlockError ReadOptionBlock(const QByteArray &reply, ParameterSet &p) {
  return readBlock(Module::Option, reply, p);
}

BlockError ReadSwitchBlock(const QByteArray &reply, ParameterSet &p) {
  return readBlock(Module::Switch, reply, p);
}

BlockError readBlock(Module m, const QByteArray &reply, ParameterSet &p) {
  const ModuleInfo &info = moduleInfo(m);
  if (!info.hasBlock())
    return BlockError::WrongLength; // no parameter block: nothing decoded, p untouched
  return decodeWithLayout(*info.layout, reply, p);
}

} // namespace tolmaset
