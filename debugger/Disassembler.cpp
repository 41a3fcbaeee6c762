#include "debugger/Disassembler.h"

#include <cstddef>

#include "debugger/MnemonicTables.h"

namespace zx81 {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void putHex(DisassemblySink& sink, uint8_t value) {
  sink.put(static_cast<uint8_t>(kHexDigits[value >> 4]));
  sink.put(static_cast<uint8_t>(kHexDigits[value & 0x0F]));
}

// "+05", "-02"; 0x80 reads as -80.
void putDisplacement(DisassemblySink& sink, uint8_t value) {
  const auto d = static_cast<int8_t>(value);
  sink.put(d < 0 ? '-' : '+');
  putHex(sink, static_cast<uint8_t>(d < 0 ? -d : d));
}

class TextOutputSink final : public DisassemblySink {
 public:
  explicit TextOutputSink(TextOutputState& out) : out_(out) {}
  void put(uint8_t c) override { putCharacter(out_, c); }

 private:
  TextOutputState& out_;
};

class StringSink final : public DisassemblySink {
 public:
  // Capitals, as putCharacter draws them.
  void put(uint8_t c) override {
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
    text.push_back(static_cast<char>(c));
  }
  std::string text;
};

}  // namespace

DisassemblyResult disassemble(const AddressSpace& memory, uint16_t address,
                              DisassemblySink& sink, CpuMode mode) {
  uint16_t a = address;
  unsigned consumed = 0;
  auto nextByte = [&]() {
    const uint8_t b = memory.bytes[a];
    a = static_cast<uint16_t>(a + 1);
    ++consumed;
    return b;
  };

  int page = PageMain;
  uint8_t indexLetter = 'x';
  uint8_t storedDisplacement = 0;

  for (;;) {
    if (consumed >= kPrefixWalkLimit) return {a, consumed};
    const char* t = findTemplate(page, nextByte(), mode);
    bool escaped = false;
    for (; *t != '\0' && !escaped; ++t) {
      const auto ch = static_cast<uint8_t>(*t);
      switch (ch) {
        case '#': {
          // The guard byte after 0xFFFF mirrors 0x0000, so no wrap test is needed.
          const uint8_t low = memory.bytes[a];
          const uint8_t high = memory.bytes[static_cast<std::size_t>(a) + 1];
          a = static_cast<uint16_t>(a + 2);
          consumed += 2;
          putHex(sink, high);
          putHex(sink, low);
          break;
        }
        case '*':
          putHex(sink, nextByte());
          break;
        case '@':
          putDisplacement(sink, nextByte());
          break;
        case '%':
          sink.put(indexLetter);
          break;
        case '^':
          putDisplacement(sink, storedDisplacement);
          break;
        case kMnemonicEscape: {
          uint8_t selector = static_cast<uint8_t>(*++t);
          if (selector > '9') {
            indexLetter = selector;
            selector = static_cast<uint8_t>(*++t);
          }
          page = selector & 0x0F;
          // DD CB d op: the displacement comes before the final opcode byte.
          if (page == PageIndexBit) storedDisplacement = nextByte();
          escaped = true;
          break;
        }
        default:
          sink.put(ch);
          break;
      }
    }
    if (!escaped) return {a, consumed};
  }
}

uint16_t disassembleInstruction(const AddressSpace& memory, uint16_t address,
                                TextOutputState& out, CpuMode mode) {
  TextOutputSink sink(out);
  return disassemble(memory, address, sink, mode).nextAddress;
}

DisassembledText disassembleToText(const AddressSpace& memory, uint16_t address, CpuMode mode) {
  StringSink sink;
  const DisassemblyResult result = disassemble(memory, address, sink, mode);
  return {std::move(sink.text), result.nextAddress, result.length};
}

}  // namespace zx81
