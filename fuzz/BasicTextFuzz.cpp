// Any bytes, as a listing and as a program area: a listing is refused with a place or
// tokenised, and whatever program area it makes, or the bytes make as one, lists to a text
// that tokenises back to the same bytes. Needs the ROM ($ZX81_ROM or the shared one): its
// number conversion is part of both directions.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "machine/basic/BasicLister.h"
#include "machine/basic/BasicTokeniser.h"
#include "machine/basic/RomNumbers.h"

using namespace zx81::basic;

namespace {

RomNumbers* numbers() {
  static std::unique_ptr<RomNumbers> rom = [] {
    std::string path;
    if (const char* given = std::getenv("ZX81_ROM")) {
      path = given;
    } else {
      const char* shared = std::getenv("ZX81_SHARED_DIR");
      path = std::string(shared && *shared ? shared : ZX81_SHARED_DIR) + "/roms/Zx81.Rom";
    }
    std::string error;
    auto loaded = RomNumbers::fromFile(path, error);
    if (!loaded) std::fprintf(stderr, "basic-text: %s; nothing is checked\n", error.c_str());
    return loaded;
  }();
  return rom.get();
}

void expectRoundTrip(const std::vector<uint8_t>& area, RomNumbers& rom) {
  const std::string text = listProgramArea(area, rom);
  const Listing again = tokeniseListing(text, rom);
  ZX81_FUZZ_CHECK(!again.problem);
  ZX81_FUZZ_CHECK(again.programArea() == area);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RomNumbers* rom = numbers();
  if (rom == nullptr) return 0;
  const Listing listing = tokeniseListing(std::string_view(reinterpret_cast<const char*>(data), size), *rom);
  if (listing.problem) {
    ZX81_FUZZ_CHECK(listing.problem->textLine >= 1 && listing.problem->column >= 1);
    ZX81_FUZZ_CHECK(!listing.problem->message.empty());
  } else {
    expectRoundTrip(listing.programArea(), *rom);
  }
  expectRoundTrip(std::vector<uint8_t>(data, data + size), *rom);
  return 0;
}
