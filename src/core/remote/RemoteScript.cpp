/*
 * Fills script slots with LineBox commands and the answer line expected to each; number, parallel
 * number and password are trimmed and converted to Latin-1 before they go into a command.
 */
#include "remote/RemoteScript.h"

namespace tolmaset {

namespace {
QByteArray latin(const QString &s) {
  return s.trimmed().toLatin1();
}
} // namespace

void loadConnectScript(ScriptTable &t, const ConnectFields &f) {
  t.set(0, "AT@RESET\r\n", ResetAnswer);
  t.set(1, "AT@DEFAULT\r\n", "OK");
  t.set(2, "AT@NORM\r\n", "OK");
  t.set(3, "ATA\r\n", "OK");
  // With addHash the number "123" gives "ATDE123#\r\n"; without it, "ATDE123\r\n".
  t.set(4, "ATDE" + latin(f.number) + (f.addHash ? "#" : "") + "\r\n", "OK");
  t.set(5, "ATDE" + latin(f.parallel) + "B\r\n", "OK");
  t.set(6, "AT@RECE\r\n", "OK");
  t.set(7, "AT@RECN\r\n", "AOK");
  t.set(8, "ATDE#" + latin(f.password) + "\r\n", "OK");
  t.set(9, "ATDE8A\r\n", "OK");
  t.set(10, "AT@RECE\r\n", "OK");
  t.set(11, "AT@RECN\r\n", "BOK");
  t.set(12, "AT", "OK21");
}

void loadKeepAliveScript(ScriptTable &t) {
  t.set(0, "ATDE8A\r\n", "OK");
  t.set(1, "AT@RECE\r\n", "OK");
  t.set(2, "AT@RECN\r\n", "BOK");
  t.set(3, "AT", "OK21");
}

} // namespace tolmaset
