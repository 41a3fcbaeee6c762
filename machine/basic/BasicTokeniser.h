#pragma once

// Text to BASIC lines: keywords and functions in the ROM's spelling (any case, with or
// without the spaces LIST prints round them, longest first), numbers stored with the
// five-byte form the ROM computes as the line is entered, and the escapes of
// BasicTokens.h. A line the ROM's syntax check would refuse at once (an unknown keyword,
// a missing quote, a line number over 9999, a character the ZX81 does not have) is
// refused with its place.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/basic/RomNumbers.h"

namespace zx81::basic {

struct BasicLine {
  uint16_t number = 0;
  std::vector<uint8_t> content;  // the tokens and the closing NEWLINE
};

struct ListingProblem {
  std::size_t textLine = 0;  // 1-based, in the text
  std::size_t column = 0;    // 1-based
  std::string message;
  std::string describe() const;  // "line L, column C: message"
};

struct Listing {
  std::vector<BasicLine> lines;  // in number order, a number given twice keeping the later
  std::vector<uint8_t> tail;     // raw bytes after the last line (lines of \{..} alone)
  std::optional<ListingProblem> problem;
  // The program area these make: the lines, each as the ROM keeps it, then the tail.
  std::vector<uint8_t> programArea() const;
};

Listing tokeniseListing(std::string_view text, RomNumbers& numbers);

// One line's content after its number and the space that follows it; the problem's
// column counts from firstColumn.
bool tokeniseContent(std::string_view content, RomNumbers& numbers, std::vector<uint8_t>& out,
                     ListingProblem& problem, std::size_t firstColumn = 1);

// Whether the text is BASIC lines (every line that is not blank starts with a line number).
bool isNumberedListing(std::string_view text);

}  // namespace zx81::basic
