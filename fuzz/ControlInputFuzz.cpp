// What a control client may send: lines cut from any bytes, each read as JSON or refused,
// and GDB packets. A value read is written back as text that reads as the same value; a
// packet payload framed and read again is the same payload.

#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "shell/control/GdbPackets.h"
#include "shell/control/Json.h"
#include "shell/control/LineSplitter.h"

using namespace zx81;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  LineSplitter lines(256);
  lines.feed(bytes.substr(0, size / 2));
  lines.feed(bytes.substr(size / 2));
  std::string line;
  for (LineSplitter::Next next; (next = lines.next(line)) != LineSplitter::Next::None;) {
    if (next != LineSplitter::Next::Line) continue;
    ZX81_FUZZ_CHECK(line.size() <= 256 && line.find('\n') == std::string::npos);
    std::string error;
    const auto value = parseJson(line, error);
    if (!value) {
      ZX81_FUZZ_CHECK(!error.empty());
      continue;
    }
    const std::string text = value->dump();
    ZX81_FUZZ_CHECK(text.find('\n') == std::string::npos);  // one answer, one line
    const auto again = parseJson(text, error);
    ZX81_FUZZ_CHECK(again && again->dump() == text);
  }

  GdbPacketReader reader;
  reader.feed(bytes);
  std::string payload;
  while (reader.next(payload) != GdbPacketReader::Event::None) ZX81_FUZZ_CHECK(payload.size() <= kMaxGdbPacket);
  GdbPacketReader framed;
  framed.feed(gdbFrame(bytes));
  ZX81_FUZZ_CHECK(framed.next(payload) == GdbPacketReader::Event::Packet && payload == bytes);
  return 0;
}
