#pragma once

// A walk over the blocks of a TZX image that checks every length field against the bytes
// that are there, before the image goes to libspectrum. libspectrum 1.5 trusts some of
// those fields (the symbol tables of a generalised data block, for one) and reads past its
// buffers when they lie or name what is not there, so an image reaches it only when every
// block, and every table inside a block, lies within the file, and the symbol streams of
// generalised data blocks and pulse sequences name only what their blocks define.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zx81 {

// True when the image (signature and version included) is made of whole blocks; otherwise
// false with the offending block's number, ID and offset in error.
bool checkTzxStructure(const uint8_t* data, std::size_t size, std::string& error);

// libspectrum 1.5 faults on a generalised data block with a pilot and no data, which the
// format allows. Such a block plays exactly as one whose data stream is its pilot stream
// spelt out symbol by symbol (the two tables have the same form), so a checked image gets
// its pilot-only blocks rewritten that way into `rewritten`. False, with a reason, when the
// spelt-out stream would be unreasonably long; true (rewritten left empty when there was
// nothing to rewrite) otherwise.
bool rewritePilotOnlyBlocks(const uint8_t* data, std::size_t size, std::vector<uint8_t>& rewritten,
                            std::string& error);

}  // namespace zx81
