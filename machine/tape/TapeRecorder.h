#pragma once

// Where SAVE also sends its program when a tape is recording (--save-tape): the machine
// hands over the name and the bytes; the file format is the recorder's business.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx81 {

class TapeRecorder {
 public:
  virtual ~TapeRecorder() = default;
  // Appends one SAVE recording of the name (ZX81 codes, the last with bit 7 set) and the
  // program bytes from 0x4009; false, with the reason in error, when it cannot.
  virtual bool record(const std::vector<uint8_t>& name, const uint8_t* bytes, std::size_t count,
                      std::string& error) = 0;
};

}  // namespace zx81
