#pragma once

// Inputs shared by the tape tests: the sample programs, files in the process's own
// directory, and tapes built by hand.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/tape/Tape.h"
#include "support/ProcessTempDir.h"
#include "support/SharedInputs.h"

namespace zx81::test {

inline std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A test that reads one starts with ZX81_REQUIRE_SAMPLE(name).
inline std::string sampleProgram(const std::string& name) { return sampleProgramPath(name); }

inline const std::vector<std::string>& samplePrograms() {
  static const std::vector<std::string> names = {"frogging.p", "dignut.p"};
  return names;
}

// The bytes the ROM's LOAD takes of a program file: those below its E_LINE.
inline std::vector<uint8_t> belowELine(const std::vector<uint8_t>& file) {
  const std::size_t eLine = file[11] | (file[12] << 8);
  return {file.begin(), file.begin() + static_cast<long>(eLine - 0x4009)};
}

}  // namespace zx81::test
