// The --type parser and the timed key events it becomes: any text is either refused with
// a message or gives strokes whose events press and release only real scan codes.

#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "shell/KeyScript.h"

using namespace zx81;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KeyScriptParse parsed = parseKeyScript(text);
  if (!parsed.error.empty()) {
    ZX81_FUZZ_CHECK(parsed.strokes.empty() || !parsed.error.empty());
    return 0;
  }
  KeyScript script(parsed.strokes);
  KeyStateTable keys{};
  // Every event is applied once: one skip per event, then none left.
  for (std::size_t i = 0; i < script.events().size(); ++i) {
    ZX81_FUZZ_CHECK(script.skipToNextEvent(keys));
    for (uint8_t state : keys) ZX81_FUZZ_CHECK(state == 0 || state == 0x80);
  }
  ZX81_FUZZ_CHECK(!script.skipToNextEvent(keys));
  ZX81_FUZZ_CHECK(script.finished());
  for (const KeyScript::Event& event : script.events()) {
    for (uint8_t code : event.keys) ZX81_FUZZ_CHECK(code != 0 && code < 0x80);
  }
  return 0;
}
