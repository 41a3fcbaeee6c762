#pragma once

// The window host in a web page: the SDL window (a canvas there) with what a page adds:
// the tab is given back to the browser often enough to draw and deliver events while the
// machine runs unpaced, and the page's own controls (its on-screen keyboard, files dropped
// or chosen) reach the machine through the functions exported below.

#include <memory>
#include <string>

#include "host/SdlHost.h"

namespace zx81 {

class BrowserHost : public SdlHost {
 public:
  // nullptr, with the reason, when SDL cannot start on the page's canvas.
  static std::unique_ptr<BrowserHost> create(const SdlOptions& options, std::string& error);
  ~BrowserHost() override;

  void pollEvents() override;
  std::string takeDroppedFile() override;
  std::string takePastedText() override;

  // From the page: a key of the on-screen keyboard (a set-1 scan code), a file the page
  // has written into the file system for the machine to load, and the browser's clipboard
  // text (its Paste button or Ctrl+V on the canvas), typed as the window's Ctrl+Shift+V.
  void pageKey(uint8_t code, bool down) { keyEvent(code, down); }
  void pageDrop(std::string path) { pageDropped_ = std::move(path); }
  void pagePaste(const std::string& text) { pagePasted_ += text; }

 private:
  explicit BrowserHost(const SdlOptions& options) : SdlHost(options) {}
  uint64_t lastYield_ = 0;
  std::string pageDropped_;
  std::string pagePasted_;
};

}  // namespace zx81
