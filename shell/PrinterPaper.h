#pragma once

// Where the ZX Printer's paper goes: a PNG of the sheet (256 dots wide, dark dots on light
// paper, as long as printed) and a text file of the lines the ROM printed from its buffer.
// Both are replaced safely (a temporary file renamed into place) after each printed line
// (at most four times a second) and at the end, so a crash loses at most the line under
// way and a half-written file never replaces a good one.

#include <cstdint>
#include <string>
#include <vector>

#include "host/PngWriter.h"
#include "machine/devices/printer/ZxPrinter.h"

namespace zx81 {

struct PrinterFiles {
  bool paper = false;     // write the sheet as a PNG
  std::string paperPath;  // empty with paper: a new zx81-print-YYYYMMDD-HHMMSS.png
  std::string textPath;   // empty: no text file
};

// The paper's colours: the aluminium coat and the black that shows where a dot burnt it.
inline constexpr TwoColours kPaperColours = {{0xD8, 0xD8, 0xD4}, {0x20, 0x20, 0x28}};

// The sheet as a PNG file's bytes.
bool encodeSheet(const std::vector<ZxPrinter::DotLine>& lines, std::vector<uint8_t>& png,
                 std::string& error);

class PrinterPaper {
 public:
  explicit PrinterPaper(PrinterFiles files) : files_(std::move(files)) {}

  // At a block point: writes what is new once a line has been fed.
  void update(ZxPrinter& printer, uint64_t hostMicroseconds);
  // At the end: writes whatever is not yet written; false when a write failed.
  bool finish(const ZxPrinter& printer);
  // F4: writes the sheet so far, names it on standard error and starts a fresh sheet.
  void tearOff(ZxPrinter& printer);

  // The file the current sheet goes to; empty until its first write (automatic names).
  const std::string& sheetPath() const { return sheetPath_; }

 private:
  bool writeSheet(const std::vector<ZxPrinter::DotLine>& lines, std::size_t count);
  bool writeText(const std::vector<std::string>& lines);
  void report(const std::string& problem);

  PrinterFiles files_;
  int sheetNumber_ = 1;
  std::string sheetPath_;
  std::size_t linesWritten_ = 0;  // of the current sheet
  std::size_t textWritten_ = 0;
  uint64_t lastWrite_ = 0;
  bool wroteOnce_ = false;
  bool toldFull_ = false;
  std::string lastProblem_;
};

}  // namespace zx81
