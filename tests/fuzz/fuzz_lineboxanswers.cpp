// Whatever the LineBox sends, and whenever, the remote engines end in a
// clean state: the connection idle with nothing received left over, each
// attempt and transfer reported once, no counter past its limit, the
// received text within its bound, and no engine that asks to be stepped
// again and again without time passing.
//
// Input: a mode byte (bits 0-1: answers from Connect, on the keep-alive,
// to a read or to a write; bit 2: GSM; bits 3-4: how the user ends it;
// bit 5: "#" after the number), a byte of read or write groups, then
// chunks: a timing byte (bit 7: timed from the next command sent, else
// from the chunk before; bits 0-6: the gap), a length byte and the bytes.
// The seeds are a LineBox's answers, timed as the simulated one gives them,
// to a full connect, the keep-alive, a read and a write, and some with ERR,
// split, garbled or missing answers. With LINEBOX_SESSION_TRACE set each
// input prints what it reached (commands, outcomes, virtual time).

#include "FuzzSupport.h"
#include "support/LineBoxSession.h"

#include <cstdio>
#include <cstdlib>

using namespace tolmaset;
using namespace tolmaset::fuzz;
using namespace tolmaset::test;

namespace {

// 0..63: 5 ms steps up to 315 ms; 64..127: 250 ms steps from 320 ms to 16 s.
qint64 gapUs(int code) {
  return code < 64 ? code * 5000 : 320000 + (code - 64) * 250000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  LineBoxSession::Plan plan;
  plan.phase = LineBoxSession::Phase(data[0] & 3);
  plan.gsm = data[0] & 4;
  plan.ending = LineBoxSession::Ending((data[0] >> 3) & 3);
  plan.addHash = data[0] & 0x20;
  plan.groups = data[1] ? data[1] : 1;
  for (size_t i = 2; i + 1 < size;) {
    AnswerChunk c;
    c.afterCommand = data[i] & 0x80;
    c.gapUs = gapUs(data[i] & 0x7F);
    const size_t n = std::min<size_t>(data[i + 1], size - i - 2);
    c.bytes = QByteArray(reinterpret_cast<const char *>(data + i + 2), qsizetype(n));
    plan.chunks.push_back(std::move(c));
    i += 2 + n;
  }
  LineBoxSession session(std::move(plan));
  session.run();
  static const bool trace = std::getenv("LINEBOX_SESSION_TRACE");
  if (trace) {
    // What a seed reaches: commands sent, outcomes, virtual time.
    std::fprintf(stderr, "steps %d, commands %d, %.1f s; remote outcomes:", session.steps(),
                 session.commandCount(), double(session.nowUs()) / 1e6);
    for (const RemoteOutcome &o : session.outcomes())
      std::fprintf(stderr, " %d/%d%s", int(o.reason), int(o.message.kind),
                   o.wasConnected ? " connected" : "");
    std::fprintf(stderr, "; transfer:");
    for (const TransferOutcome &o : session.transferOutcomes())
      std::fprintf(stderr, " %d/%d groups %d", int(o.result), int(o.message.kind), int(o.groupsDone.size()));
    std::fprintf(stderr, "\n");
  }
  for (const QString &p : session.problems())
    std::fprintf(stderr, "%s\n", qPrintable(p));
  FUZZ_CHECK(session.problems().isEmpty());
  return 0;
}
