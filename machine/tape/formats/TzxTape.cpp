#include "machine/tape/formats/LittleEndian.h"
#include "machine/tape/formats/TzxTape.h"

#include <libspectrum.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "machine/tape/Zx81TapeEncoding.h"
#include "machine/tape/formats/TzxStructure.h"

namespace zx81 {

namespace {

// libspectrum reports through one global function; its last message goes into our error.
thread_local std::string lastLibspectrumMessage;

libspectrum_error keepMessage(libspectrum_error error, const char* format, va_list ap) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, ap);
  lastLibspectrumMessage = text;
  return error;
}

// libspectrum reads a byte past the end of a generalised data block's stream once it has
// played the last symbol. Every allocation it makes gets this much zeroed room behind it,
// so that the read stays in memory it owns and finds a zero.
constexpr std::size_t kAllocationSlack = 16;

void* paddedMalloc(std::size_t size) { return std::calloc(1, size + kAllocationSlack); }

void* paddedCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > (SIZE_MAX - kAllocationSlack) / size) return nullptr;
  return std::calloc(1, count * size + kAllocationSlack);
}

void* paddedRealloc(void* block, std::size_t size) {
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kAllocationSlack));
  if (grown) std::memset(grown + size, 0, kAllocationSlack);
  return grown;
}

void initLibspectrum() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before libspectrum allocates anything, so that every block it frees came from here.
    static libspectrum_mem_vtable_t padded = {paddedMalloc, paddedCalloc, paddedRealloc, std::free};
    libspectrum_mem_set_vtable(&padded);
    libspectrum_error_function = keepMessage;
    libspectrum_init();
  });
}

struct TapeFree {
  void operator()(libspectrum_tape* tape) const { libspectrum_tape_free(tape); }
};

// A tape longer than this (in 3.5 MHz T-states) is taken to loop for ever.
constexpr uint64_t kMaxTzxTStates = kMaxTapeHours * 3600 * 3'500'000;

constexpr char kSignature[] = "ZXTape!\x1A";

uint16_t tzxTStates(uint32_t zx81TStates) {
  return static_cast<uint16_t>((uint64_t{zx81TStates} * 14 + 6) / 13);
}

}  // namespace

bool readTzx(const uint8_t* data, std::size_t size, Tape& tape, std::string& error) {
  initLibspectrum();
  if (size < 10 || std::memcmp(data, kSignature, 8) != 0) {
    error = "not a TZX file (it does not begin with the TZX signature)";
    return false;
  }
  std::string structure;
  if (!checkTzxStructure(data, size, structure)) {
    error = "damaged TZX file: " + structure;
    return false;
  }
  std::vector<uint8_t> rewritten;
  if (!rewritePilotOnlyBlocks(data, size, rewritten, structure)) {
    error = "cannot play the TZX file: " + structure;
    return false;
  }
  if (!rewritten.empty()) {
    data = rewritten.data();
    size = rewritten.size();
  }
  std::unique_ptr<libspectrum_tape, TapeFree> image(libspectrum_tape_alloc());
  lastLibspectrumMessage.clear();
  if (libspectrum_tape_read(image.get(), data, size, LIBSPECTRUM_ID_TAPE_TZX, nullptr) !=
      LIBSPECTRUM_ERROR_NONE) {
    error = "damaged TZX file" +
            (lastLibspectrumMessage.empty() ? std::string() : ": " + lastLibspectrumMessage);
    return false;
  }
  if (!libspectrum_tape_present(image.get())) {
    error = "the TZX file holds no blocks";
    return false;
  }

  tape = Tape{};
  bool level = false;
  uint64_t clock = 0;    // 3.5 MHz T-states since the start
  uint64_t lastEdge = 0; // ZX81 T-states of the last level change
  // libspectrum gives each edge as it happens, with the time until the next one: the level
  // an edge sets lasts that long.
  for (std::size_t edges = 0;; ++edges) {
    libspectrum_dword tstates = 0;
    int flags = 0;
    if (libspectrum_tape_get_next_edge(&tstates, &flags, image.get()) != LIBSPECTRUM_ERROR_NONE) {
      error = "damaged TZX file at " + formatTapeTime(lastEdge) +
              (lastLibspectrumMessage.empty() ? std::string() : ": " + lastLibspectrumMessage);
      return false;
    }
    bool next = (flags & LIBSPECTRUM_TAPE_FLAGS_NO_EDGE) ? level : !level;
    if (flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_LOW) next = false;
    if (flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_HIGH) next = true;
    // The edge that ends a block ends its last pulse or symbol; what follows, up to the next
    // block, is the pause after it: silence, whatever level the block left.
    if (flags & LIBSPECTRUM_TAPE_FLAGS_BLOCK) next = false;
    if (next != level) {
      const uint64_t now = clock * 13 / 14;
      tape.append(level, now - lastEdge);
      lastEdge = now;
      level = next;
    }
    clock += tstates;
    if (clock > kMaxTzxTStates || edges > kMaxTapeLevels) {
      error = "the TZX file plays for longer than a tape can hold (" + tapeLimitsText() +
              "; a loop without end?)";
      return false;
    }
    if (flags & LIBSPECTRUM_TAPE_FLAGS_TAPE) {
      tape.append(level, clock * 13 / 14 - lastEdge);
      break;
    }
  }
  return true;
}

std::vector<uint8_t> tzxHeader() {
  std::vector<uint8_t> out(kSignature, kSignature + 8);
  out.push_back(1);   // version 1.20
  out.push_back(20);
  return out;
}

bool hasTzxHeader(const std::vector<uint8_t>& file) {
  return file.size() >= 10 && std::memcmp(file.data(), kSignature, 8) == 0;
}

std::vector<uint8_t> tzxRecordingBlock(const std::vector<uint8_t>& name, const uint8_t* bytes,
                                       std::size_t count, uint16_t pauseMs) {
  constexpr int kMaxPulses = kZx81PulsesForOne * 2;
  std::vector<uint8_t> body;
  put16(body, pauseMs);
  put32(body, 0);  // no pilot or sync symbols
  body.push_back(0);
  body.push_back(0);
  put32(body, static_cast<uint32_t>((name.size() + count) * 8));
  body.push_back(kMaxPulses);
  body.push_back(2);  // two data symbols: 0 and 1
  for (int pulses : {kZx81PulsesForZero, kZx81PulsesForOne}) {
    body.push_back(3);  // the first pulse starts high
    for (int i = 0; i < kMaxPulses; ++i) {
      uint32_t length = 0;
      if (i < 2 * pulses) {
        length = (i & 1) == 0 ? kZx81PulseSignal
                 : i + 1 < 2 * pulses ? kZx81PulseSilence
                                      : kZx81BitSilence;
      }
      put16(body, tzxTStates(length));
    }
  }
  body.insert(body.end(), name.begin(), name.end());
  body.insert(body.end(), bytes, bytes + count);

  std::vector<uint8_t> block{0x19};
  put32(block, static_cast<uint32_t>(body.size()));
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

}  // namespace zx81
