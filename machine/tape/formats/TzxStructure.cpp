#include "machine/tape/formats/LittleEndian.h"
#include "machine/tape/formats/TzxStructure.h"

#include <cstdio>
#include <cstdint>

namespace zx81 {

namespace {

constexpr std::size_t kHeaderSize = 10;  // signature, major and minor version

// Little-endian fields; callers have checked that the bytes are there.
uint32_t le16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }
uint32_t le24(const uint8_t* p) { return le16(p) | uint32_t{p[2]} << 16; }
uint32_t le32(const uint8_t* p) { return le24(p) | uint32_t{p[3]} << 24; }

struct BodyLength {
  std::size_t fixed;  // bytes before (and holding) the length field
  uint64_t total;     // bytes after the ID, or 0 while the fixed part is not all there
};

// The length of a block's body (the bytes after its ID). Unknown IDs follow the format's
// rule for extensions: a 32-bit length first.
BodyLength bodyLength(uint8_t id, const uint8_t* b, std::size_t left) {
  auto with = [&](std::size_t fixed, auto&& length) -> BodyLength {
    if (left < fixed) return {fixed, 0};
    return {fixed, length()};
  };
  switch (id) {
    case 0x10: return with(4, [&] { return 4 + uint64_t{le16(b + 2)}; });
    case 0x11: return with(0x12, [&] { return 0x12 + uint64_t{le24(b + 0x0F)}; });
    case 0x12: return {4, 4};
    case 0x13: return with(1, [&] { return 1 + 2 * uint64_t{b[0]}; });
    case 0x14: return with(0x0A, [&] { return 0x0A + uint64_t{le24(b + 7)}; });
    case 0x15: return with(8, [&] { return 8 + uint64_t{le24(b + 5)}; });
    case 0x20: case 0x23: case 0x24: return {2, 2};
    case 0x21: case 0x30: return with(1, [&] { return 1 + uint64_t{b[0]}; });
    case 0x22: case 0x25: case 0x27: return {0, 0};
    case 0x26: return with(2, [&] { return 2 + 2 * uint64_t{le16(b)}; });
    case 0x28: case 0x32: return with(2, [&] { return 2 + uint64_t{le16(b)}; });
    case 0x31: return with(2, [&] { return 2 + uint64_t{b[1]}; });
    case 0x33: return with(1, [&] { return 1 + 3 * uint64_t{b[0]}; });
    case 0x34: return {8, 8};
    case 0x35: return with(0x14, [&] { return 0x14 + uint64_t{le32(b + 0x10)}; });
    case 0x40: return with(4, [&] { return 4 + uint64_t{le24(b + 1)}; });
    case 0x5A: return {9, 9};
    default: return with(4, [&] { return 4 + uint64_t{le32(b)}; });
  }
}

// Bits per symbol of a generalised data stream: enough for the alphabet, so none for an
// alphabet of one symbol.
uint64_t bitsPerSymbol(uint32_t alphabet) {
  uint64_t bits = 0;
  while ((uint64_t{1} << bits) < alphabet) ++bits;
  return bits;
}

// The symbols of a generalised data stream, NB bits each, most significant first.
class SymbolReader {
 public:
  SymbolReader(const uint8_t* bytes, uint64_t bits) : bytes_(bytes), bits_(bits) {}
  uint32_t next() {
    uint32_t value = 0;
    for (uint64_t i = 0; i < bits_; ++i, ++at_) {
      value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
    }
    return value;
  }

 private:
  const uint8_t* bytes_;
  uint64_t bits_;
  uint64_t at_ = 0;
};

// A generalised data block (body after its 32-bit length) whose tables fit in it and whose
// streams only name symbols of their tables, each with at least one pulse slot: libspectrum
// follows the streams without checking either.
bool generalisedDataIsSound(const uint8_t* b, uint64_t length) {
  if (length < 14) return false;
  const uint32_t pilotSymbols = le32(b + 2);
  const uint32_t pilotPulses = b[6];
  const uint32_t pilotAlphabet = b[7] ? b[7] : 256;
  const uint32_t dataSymbols = le32(b + 8);
  const uint32_t dataPulses = b[12];
  const uint32_t dataAlphabet = b[13] ? b[13] : 256;
  uint64_t at = 14;
  if (pilotSymbols) {
    if (pilotPulses == 0) return false;
    at += pilotAlphabet * (1 + 2 * uint64_t{pilotPulses});
    if (at + 3 * uint64_t{pilotSymbols} > length) return false;
    for (uint32_t i = 0; i < pilotSymbols; ++i, at += 3) {
      if (b[at] >= pilotAlphabet || le16(b + at + 1) == 0) return false;
    }
  }
  if (dataSymbols) {
    if (dataPulses == 0) return false;
    at += dataAlphabet * (1 + 2 * uint64_t{dataPulses});
    const uint64_t bits = bitsPerSymbol(dataAlphabet);
    if (at + (dataSymbols * bits + 7) / 8 > length) return false;
    // Only an alphabet short of a power of two leaves values that name no symbol.
    if ((dataAlphabet & (dataAlphabet - 1)) != 0) {
      SymbolReader symbols(b + at, bits);
      for (uint32_t i = 0; i < dataSymbols; ++i) {
        if (symbols.next() >= dataAlphabet) return false;
      }
    }
    at += (dataSymbols * bits + 7) / 8;
  }
  return at <= length;
}

// Counted entries of `header` bytes plus a text whose length is the entry's last header
// byte (select and archive info blocks): all inside the block's body after its length.
bool entriesFit(const uint8_t* b, uint64_t length, std::size_t header) {
  if (length < 1) return false;
  const unsigned count = b[0];
  uint64_t at = 1;
  for (unsigned i = 0; i < count; ++i) {
    if (at + header > length) return false;
    at += header + b[at + header - 1];
  }
  return at <= length;
}

// A spelt-out pilot longer than this many bytes of stream is refused rather than built.
constexpr uint64_t kMaxSpeltOutBytes = uint64_t{1} << 26;

// The body (after the 32-bit length) of a pilot-only generalised data block, rewritten with
// no pilot and its pilot as the data; false when the stream would be too long.
bool pilotAsData(const uint8_t* b, std::vector<uint8_t>& body) {
  const uint32_t pilotSymbols = le32(b + 2);
  const uint32_t pulses = b[6];
  const uint32_t alphabet = b[7] ? b[7] : 256;
  const uint8_t* table = b + 14;
  const uint64_t tableBytes = alphabet * (1 + 2 * uint64_t{pulses});
  const uint8_t* stream = table + tableBytes;
  uint64_t symbols = 0;
  for (uint32_t i = 0; i < pilotSymbols; ++i) symbols += le16(stream + 3 * i + 1);
  const uint64_t bits = bitsPerSymbol(alphabet);
  if (symbols > UINT32_MAX || (symbols * bits + 7) / 8 > kMaxSpeltOutBytes) return false;
  body.clear();
  body.insert(body.end(), b, b + 2);  // the pause
  put32(body, 0);
  body.push_back(0);
  body.push_back(0);
  put32(body, static_cast<uint32_t>(symbols));
  body.push_back(static_cast<uint8_t>(pulses));
  body.push_back(b[7]);
  body.insert(body.end(), table, table + tableBytes);
  uint64_t at = 0;  // bits written
  const std::size_t streamStart = body.size();
  body.resize(streamStart + static_cast<std::size_t>((symbols * bits + 7) / 8), 0);
  for (uint32_t i = 0; i < pilotSymbols; ++i) {
    const uint32_t symbol = stream[3 * i];
    for (uint32_t n = le16(stream + 3 * i + 1); n > 0; --n) {
      for (uint64_t k = bits; k-- > 0; ++at) {
        if ((symbol >> k) & 1) body[streamStart + at / 8] |= static_cast<uint8_t>(0x80 >> (at % 8));
      }
    }
  }
  return true;
}

}  // namespace

bool rewritePilotOnlyBlocks(const uint8_t* data, std::size_t size, std::vector<uint8_t>& rewritten,
                            std::string& error) {
  rewritten.clear();
  std::size_t at = kHeaderSize;
  std::size_t copied = 0;  // bytes of data already in rewritten
  std::vector<uint8_t> body;
  for (unsigned number = 1; at < size; ++number) {
    const uint8_t id = data[at];
    const uint8_t* b = data + at + 1;
    const uint64_t total = bodyLength(id, b, size - at - 1).total;
    if (id == 0x19 && le32(b + 4 + 2) != 0 && le32(b + 4 + 8) == 0) {
      if (!pilotAsData(b + 4, body)) {
        char where[80];
        std::snprintf(where, sizeof where, "block %u (ID 0x19) at offset %zu", number, at);
        error = std::string(where) + " repeats its pilot more often than any tape could";
        return false;
      }
      rewritten.insert(rewritten.end(), data + copied, data + at);
      rewritten.push_back(0x19);
      put32(rewritten, static_cast<uint32_t>(body.size()));
      rewritten.insert(rewritten.end(), body.begin(), body.end());
      copied = at + 1 + static_cast<std::size_t>(total);
    }
    at += 1 + static_cast<std::size_t>(total);
  }
  if (!rewritten.empty()) rewritten.insert(rewritten.end(), data + copied, data + size);
  return true;
}

bool checkTzxStructure(const uint8_t* data, std::size_t size, std::string& error) {
  if (size < kHeaderSize) {
    error = "the TZX file is shorter than its header";
    return false;
  }
  std::size_t at = kHeaderSize;
  for (unsigned number = 1; at < size; ++number) {
    const uint8_t id = data[at];
    const uint8_t* body = data + at + 1;
    const std::size_t left = size - at - 1;
    const BodyLength length = bodyLength(id, body, left);
    char where[80];
    std::snprintf(where, sizeof where, "block %u (ID 0x%02X) at offset %zu", number, id, at);
    if (left < length.fixed || length.total > left) {
      error = std::string(where) + " runs past the end of the file";
      return false;
    }
    bool fits = true;
    if (id == 0x19) fits = generalisedDataIsSound(body + 4, length.total - 4);
    if (id == 0x28) fits = entriesFit(body + 2, length.total - 2, 3);
    if (id == 0x32) fits = entriesFit(body + 2, length.total - 2, 2);
    if (!fits) {
      error = std::string(where) +
              " holds tables longer than the block, or a symbol or pulse they do not define";
      return false;
    }
    // libspectrum plays the first pulse of a sequence before it counts them.
    if (id == 0x13 && body[0] == 0) {
      error = std::string(where) + " is a pulse sequence without pulses";
      return false;
    }
    at += 1 + length.total;
  }
  return true;
}

}  // namespace zx81
