/*
 * Records the Diriru module's message uploads. enter opens a message slot and answers "A"; receive
 * appends each byte and, at every block boundary, asks for the next block with "O" or closes the
 * message with "K". listening ends a message whose last byte is more than GiveUpUs old, and leave
 * ends it on a link reset. Every request passes through request, where the faults are applied by
 * request number, and every ending passes through end, which notifies onMessageEnded. The stored
 * bytes can then be read back per digit or written to files.
 */
#include "sim/SimDiriru.h"

#include "talker/DiriruMessage.h"

#include <QDir>
#include <QSaveFile>

namespace tolmaset::sim {

// Sets only the fields the named fault uses, so several calls can build up one SimDiriruFaults.
// "late" and "double" need N > 0 because 0 means none there. "restart" needs N > 1 because request
// 1 is always the "A".
bool parseDiriruFault(QStringView text, SimDiriruFaults &faults, QString *error) {
  const QStringView t = text.trimmed();
  auto fail = [&](const QString &why) {
    if (error)
      *error = why;
    return false;
  };
  const QList<QStringView> parts = t.split(u':');
  const QStringView name = parts.first();
  auto is = [&](const char *s) { return name.compare(QLatin1String(s), Qt::CaseInsensitive) == 0; };
  QList<int> numbers;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    bool ok = false;
    const int n = parts.at(i).toInt(&ok);
    if (!ok || n < 0)
      return fail(QStringLiteral("bad number in Diriru fault '%1'").arg(t));
    numbers.append(n);
  }
  if (is("silent") && numbers.isEmpty()) {
    faults.silent = true;
    return true;
  }
  if (is("silent") && numbers.size() == 1) {
    faults.silentAfter = numbers.at(0);
    return true;
  }
  if (is("late") && (numbers.size() == 1 || numbers.size() == 2) && numbers.at(0) > 0) {
    faults.lateRequest = numbers.at(0);
    if (numbers.size() == 2)
      faults.lateMs = numbers.at(1);
    return true;
  }
  if (is("double") && numbers.size() == 1 && numbers.at(0) > 0) {
    faults.doubleRequest = numbers.at(0);
    return true;
  }
  if (is("restart") && numbers.size() == 1 && numbers.at(0) > 1) {
    faults.restartAt = numbers.at(0);
    return true;
  }
  return fail(QStringLiteral("unknown Diriru fault '%1'").arg(t));
}

QString diriruFaultSyntaxHelp() {
  return QStringLiteral("silent       never asks for a block\n"
                        "silent:N     sends N requests, then nothing\n"
                        "late:N[:MS]  request N goes out MS ms late (default 1000)\n"
                        "double:N     request N goes out twice in a row\n"
                        "restart:N    request N is \"A\" instead of \"O\" once\n"
                        "Requests count from 1: the \"A\", then the \"O\" after each block, the \"K\".\n");
}

// A message already in progress ends first and is reported through onMessageEnded. The new
// message's stored bytes and its request count start from empty.
QList<SimDiriru::Reply> SimDiriru::enter(quint8 digit, qint64 arrivalUs, bool *entered) {
  QList<Reply> out;
  const DiriruRow *row = nullptr;
  for (const DiriruRow &r : diriruRows()) {
    if (quint8(r.digit) == digit)
      row = &r;
  }
  *entered = row != nullptr;
  if (!row)
    return out;
  if (m_slot >= 0)
    end();
  // The row's digit '1' gives slot 0 and '4' gives slot 3.
  m_slot = digit - '1';
  m_capacity = row->capacity;
  m_requests = 0;
  m_restarted = false;
  m_lastUs = arrivalUs;
  m_memory.at(size_t(m_slot)).clear();
  request('A', out);
  return out;
}

bool SimDiriru::listening(qint64 arrivalUs) {
  if (m_slot < 0)
    return false;
  // A pause of exactly GiveUpUs still counts as listening; only a longer one ends the message.
  if (arrivalUs - m_lastUs > GiveUpUs) {
    end();
    return false;
  }
  return true;
}

QList<SimDiriru::Reply> SimDiriru::receive(quint8 byte, qint64 arrivalUs) {
  QList<Reply> out;
  if (m_slot < 0)
    return out;
  m_lastUs = arrivalUs;
  QByteArray &memory = m_memory.at(size_t(m_slot));
  memory.append(char(byte));
  if (memory.size() % DiriruBlockSize != 0)
    return out;
  // Example for capacity 3: the first block is answered "O" (request 2) and the second "O"
  // (request 3); the third fills the memory, so "K" (request 4) follows and the message ends.
  if (memory.size() / DiriruBlockSize >= m_capacity) {
    request('K', out);
    end();
  } else {
    request('O', out);
  }
  return out;
}

void SimDiriru::request(quint8 byte, QList<Reply> &out) {
  // The count rises even when the fault keeps the request from going out, so request numbers stay
  // the same with or without "silent". For example, silent:0 suppresses every request.
  const int n = ++m_requests;
  if (m_faults.silent || (m_faults.silentAfter >= 0 && n > m_faults.silentAfter))
    return;
  // Only an "O" can be turned into a restart, and only once per message, because enter resets
  // m_restarted. Clearing the slot means the bytes that follow are stored as the message again
  // from its first block.
  if (byte == 'O' && n == m_faults.restartAt && !m_restarted) {
    m_restarted = true;
    byte = 'A';
    m_memory.at(size_t(m_slot)).clear();
  }
  const qint64 delayUs = n == m_faults.lateRequest ? qint64(m_faults.lateMs) * 1000 : 0;
  out.append({byte, delayUs});
  // The copy has the same delay and withPrevious set, so both become readable together.
  if (n == m_faults.doubleRequest)
    out.append({byte, delayUs, true});
}

void SimDiriru::leave() {
  if (m_slot >= 0)
    end();
}

void SimDiriru::end() {
  // The digit is taken before m_slot is cleared; taken afterwards it would always come out as '0'.
  const char digit = char('1' + m_slot);
  m_slot = -1;
  ++m_ended;
  if (onMessageEnded)
    onMessageEnded(digit);
}

QByteArray SimDiriru::message(char digit) const {
  const int i = digit - '1';
  return i >= 0 && i < MessageCount ? m_memory.at(size_t(i)) : QByteArray();
}

// An empty message counts as success and writes no file. QSaveFile replaces the target only when
// commit succeeds, so a failed write leaves any earlier file unchanged. The call fails when no row
// has this digit.
bool SimDiriru::saveMessage(char digit, const QString &dir) const {
  const QByteArray bytes = message(digit);
  if (bytes.isEmpty())
    return true;
  for (const DiriruRow &r : diriruRows()) {
    if (r.digit != digit)
      continue;
    QSaveFile f(QDir(dir).filePath(QLatin1String(r.name) + QStringLiteral(".bin")));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
  }
  return false;
}

bool SimDiriru::saveMessages(const QString &dir) const {
  bool ok = true;
  for (const DiriruRow &r : diriruRows())
    ok = saveMessage(r.digit, dir) && ok;
  return ok;
}

} // namespace tolmaset::sim
