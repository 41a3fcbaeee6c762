#include "host/browser/BrowserHost.h"

#include <SDL.h>
#include <emscripten.h>

#include <utility>

extern "C" void zx81_page_runtime();  // PageRuntime.js

namespace zx81 {

namespace {

BrowserHost* current = nullptr;

// The page stays responsive when the machine runs as fast as it can: the browser gets the
// tab back this often (microseconds), enough for a picture each display refresh.
constexpr uint64_t kYieldInterval = 15000;

}  // namespace

std::unique_ptr<BrowserHost> BrowserHost::create(const SdlOptions& options, std::string& error) {
  zx81_page_runtime();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "emscripten");
  // Keys typed into the page belong to the machine only while the canvas has the focus,
  // so the page's own fields and buttons keep theirs.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = std::string("cannot draw on the page: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<BrowserHost> host(new BrowserHost(options));
  current = host.get();
  return host;
}

BrowserHost::~BrowserHost() {
  if (current == this) current = nullptr;
}

void BrowserHost::pollEvents() {
  SdlHost::pollEvents();
  const uint64_t t = monotonicMicroseconds();
  if (t - lastYield_ >= kYieldInterval) {
    lastYield_ = t;
    emscripten_sleep(0);
    lastYield_ = monotonicMicroseconds();
  }
}

std::string BrowserHost::takeDroppedFile() {
  if (!pageDropped_.empty()) return std::exchange(pageDropped_, std::string());
  return SdlHost::takeDroppedFile();
}

std::string BrowserHost::takePastedText() {
  return std::exchange(pagePasted_, std::string()) + SdlHost::takePastedText();
}

}  // namespace zx81

// Called from the page's script.
extern "C" {

EMSCRIPTEN_KEEPALIVE void zx81_page_key(int code, int down) {
  if (zx81::current != nullptr && code > 0 && code < 128) {
    zx81::current->pageKey(static_cast<uint8_t>(code), down != 0);
  }
}

EMSCRIPTEN_KEEPALIVE void zx81_page_drop(const char* path) {
  if (zx81::current != nullptr && path != nullptr) zx81::current->pageDrop(path);
}

EMSCRIPTEN_KEEPALIVE void zx81_page_paste(const char* text) {
  if (zx81::current != nullptr && text != nullptr) zx81::current->pagePaste(text);
}

}
