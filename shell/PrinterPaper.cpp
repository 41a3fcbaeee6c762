#include "shell/PrinterPaper.h"

#include <cstdio>
#include <ctime>

#include "host/NewFile.h"
#include "host/SafeFiles.h"
#include "shell/Emulator.h"

namespace zx81 {

namespace {

// Host time between two writes while lines keep coming: a fast emulator would otherwise
// flush a file to the disk for every line.
constexpr uint64_t kWriteIntervalMicroseconds = 250000;

std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return stamp;
}

// "paper.png", 3 -> "paper-3.png".
std::string numbered(const std::string& path, int number) {
  const std::string stem = path.substr(0, path.size() - 4);
  return stem + "-" + std::to_string(number) + path.substr(path.size() - 4);
}

}  // namespace

bool encodeSheet(const std::vector<ZxPrinter::DotLine>& lines, std::vector<uint8_t>& png,
                 std::string& error) {
  if (lines.empty()) {
    error = "nothing has been printed";
    return false;
  }
  return encodeTwoColourPng(ZxPrinter::kDotsPerLine, static_cast<int>(lines.size()),
                            lines.front().data(), sizeof(ZxPrinter::DotLine), kPaperColours,
                            png, error);
}

void PrinterPaper::report(const std::string& problem) {
  // A write that keeps failing is told once, not at every retry.
  if (problem == lastProblem_) return;
  lastProblem_ = problem;
  std::fprintf(stderr, "zx81: printer: %s; the emulator goes on and tries again\n",
               problem.c_str());
}

bool PrinterPaper::writeSheet(const std::vector<ZxPrinter::DotLine>& lines, std::size_t count) {
  std::vector<uint8_t> png;
  std::string error;
  const std::vector<ZxPrinter::DotLine> part(lines.begin(), lines.begin() + static_cast<long>(count));
  if (!encodeSheet(part, png, error)) {
    report(error);
    return false;
  }
  std::string path = sheetPath_;
  bool reserved = false;
  if (path.empty()) {
    // The sheet's first write takes a name nobody has used, by creating it empty (which is
    // what makes it taken); the sheet then replaces that file as every later write does.
    const bool chosen = !files_.paperPath.empty();
    if (chosen && sheetNumber_ == 1) {
      path = files_.paperPath;
    } else {
      const std::string base = chosen ? files_.paperPath : "zx81-print-" + timeStamp() + ".png";
      const int first = chosen ? sheetNumber_ : 1;
      for (int n = first; n < first + 1000 && path.empty(); ++n) {
        const std::string name = n == 1 ? base : numbered(base, n);
        switch (writeNewFile(name, nullptr, 0, error)) {
          case NewFileResult::Written:
            path = name;
            reserved = true;
            break;
          case NewFileResult::Exists:
            continue;
          case NewFileResult::Failed:
            report("cannot write " + name + ": " + error);
            return false;
        }
      }
      if (path.empty()) {
        report("every name for " + base + " is taken");
        return false;
      }
    }
  }
  const FileOutcome written = replaceRegularFile(FileLocation::userPath(path), png.data(), png.size());
  if (!written.ok) {
    // A name taken for nothing is given back; the next write takes a free one again.
    if (reserved) releaseEmptyFile(path);
    report("cannot write " + path + ": " + written.reason);
    return false;
  }
  sheetPath_ = path;
  lastProblem_.clear();
  return true;
}

bool PrinterPaper::writeText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const FileOutcome written = replaceRegularFile(
      FileLocation::userPath(files_.textPath), reinterpret_cast<const uint8_t*>(text.data()),
      text.size());
  if (!written.ok) {
    report("cannot write " + files_.textPath + ": " + written.reason);
    return false;
  }
  lastProblem_.clear();
  return true;
}

void PrinterPaper::update(ZxPrinter& printer, uint64_t hostMicroseconds) {
  // A full sheet goes to its file and the next one begins, as F4 does, before a line is
  // lost: between two updates (256 scan lines) at most one dot line begins.
  if (files_.paper && printer.sheet().size() >= ZxPrinter::kMaxDotLines) {
    std::fprintf(stderr, "zx81: printer: the sheet is full (%zu dot lines): the next one begins\n",
                 ZxPrinter::kMaxDotLines);
    tearOff(printer);
  }
  if (printer.droppedDotLines() > 0 && !toldFull_) {
    toldFull_ = true;
    std::fprintf(stderr, "zx81: printer: the sheet is full (%zu dot lines); what is printed "
                 "now is lost until F4 starts a fresh sheet\n", ZxPrinter::kMaxDotLines);
  }
  const std::size_t finished = printer.finishedDotLines();
  const bool newText = !files_.textPath.empty() && printer.textLines().size() > textWritten_;
  const bool newPaper = files_.paper && finished > linesWritten_ &&
                        (!printer.motorRunning() || finished - linesWritten_ >= 8);
  if (!newText && !newPaper) return;
  if (wroteOnce_ && hostMicroseconds - lastWrite_ < kWriteIntervalMicroseconds) return;
  wroteOnce_ = true;
  lastWrite_ = hostMicroseconds;
  if (newPaper && writeSheet(printer.sheet(), finished)) linesWritten_ = finished;
  if (newText && writeText(printer.textLines())) textWritten_ = printer.textLines().size();
}

bool PrinterPaper::finish(const ZxPrinter& printer) {
  bool ok = true;
  const std::size_t lines = printer.sheet().size();
  if (files_.paper && lines > linesWritten_) {
    ok = writeSheet(printer.sheet(), lines) && ok;
    if (ok) linesWritten_ = lines;
  }
  if (!files_.textPath.empty() && printer.textLines().size() > textWritten_) {
    const bool written = writeText(printer.textLines());
    if (written) textWritten_ = printer.textLines().size();
    ok = written && ok;
  }
  return ok;
}

void PrinterPaper::tearOff(ZxPrinter& printer) {
  if (printer.finishedDotLines() == 0) {
    std::fprintf(stderr, "zx81: printer: nothing printed on this sheet yet\n");
    return;
  }
  const std::vector<ZxPrinter::DotLine> sheet = printer.takeSheet();
  if (!files_.paper) {
    std::fprintf(stderr, "zx81: printer: a fresh sheet (%zu dot lines torn off unsaved: give "
                 "--printer to keep the paper)\n", sheet.size());
  } else if (writeSheet(sheet, sheet.size())) {
    std::fprintf(stderr, "zx81: printer paper written to %s (%zu dot lines); a fresh sheet\n",
                 sheetPath_.c_str(), sheet.size());
  } else {
    std::fprintf(stderr, "zx81: printer: the sheet could not be written; a fresh sheet all "
                 "the same\n");
  }
  ++sheetNumber_;
  toldFull_ = false;
  sheetPath_.clear();
  linesWritten_ = 0;
}

// ---- the emulator's side ----

void Emulator::attachPrinterPaper() {
  printer_ = machine_.devices().find<ZxPrinter>();
  if (printer_ != nullptr) printerPaper_ = std::make_unique<PrinterPaper>(options_.printer);
}

bool Emulator::finishPrinterPaper() {
  if (printerPaper_ == nullptr) return true;
  machine_.catchUpDevices();
  return printerPaper_->finish(*printer_);
}

void Emulator::tearOffPrinterPaper() {
  if (printerPaper_ == nullptr) {
    std::fprintf(stderr, "zx81: F4: no printer attached (start with --printer)\n");
    return;
  }
  machine_.catchUpDevices();
  printerPaper_->tearOff(*printer_);
}

}  // namespace zx81
