#pragma once

// A number in a BASIC line is stored twice: its digits as typed, then 0x7E and the five
// bytes of floating point the ROM computed from them when the line was entered. Those
// bytes are computed here by the ROM's own routine (DEC-TO-FP, 0x14D9), run on a processor
// of its own over the ROM image, so that they are the ROM's bit for bit.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zx81::basic {

struct NumberForm {
  std::array<uint8_t, 5> bytes{};
  std::size_t consumed = 0;  // codes read, spaces after the number included
};

class RomNumbers {
 public:
  // Nullptr, with the reason, when the image does not hold the ZX81 ROM's routine.
  static std::unique_ptr<RomNumbers> fromImage(const std::vector<uint8_t>& rom, std::string& error);
  static std::unique_ptr<RomNumbers> fromFile(const std::string& path, std::string& error);
  ~RomNumbers();

  // The number that starts at codes[0] (a digit or a full stop), read up to the first code
  // that cannot continue it; nullopt when the ROM stops with a report (a number too big).
  std::optional<NumberForm> convert(const uint8_t* codes, std::size_t count);

 private:
  struct Processor;
  explicit RomNumbers(std::unique_ptr<Processor> processor);
  std::unique_ptr<Processor> processor_;
};

// The value of a five-byte number (exponent, then the mantissa with the sign in its top bit).
double numberValue(const uint8_t* bytes);

}  // namespace zx81::basic
