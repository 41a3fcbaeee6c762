#pragma once

// The window host over SDL2: the FrameMemory shown through the VGA palette, scaled by a
// whole factor with square pixels; key events turned into set-1 scan codes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/Host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace zx81 {

class SdlGameControllers;

struct SdlOptions {
  int scale = 0;  // 0: the largest whole factor that fits the display
  bool fullscreen = false;
  std::string title = "zx81";
  // A joystick is fitted, which the controllers drive: a window that cannot open them
  // says the keys drive it instead. The menu's buttons are read either way.
  bool joystickFitted = false;
};

// The largest whole scale at which the 320 x 200 picture fits an area of the given size,
// at least 1.
int fittingScale(int areaWidth, int areaHeight);
// The scale a window gets: the requested one (0: none) when it fits the usable area,
// otherwise the fitting one; note says why the request was not followed (empty when it
// was, or when nothing was requested).
int chooseWindowScale(int requested, int areaWidth, int areaHeight, std::string& note);

class SdlHost : public Host {
 public:
  // Returns nullptr and says why in error when SDL cannot start (no display, say).
  static std::unique_ptr<SdlHost> create(const SdlOptions& options, std::string& error);
  ~SdlHost() override;

  void setGraphicsMode() override;
  void setTextMode() override;
  uint16_t readTick() override { return monotonicTick(); }
  void idle() override;
  void showFrame() override;
  void pollEvents() override;
  bool waitForInput() override;
  void setTitle(const std::string& title) override;
  bool toggleFullscreen() override;
  std::string takeDroppedFile() override;
  std::string takePastedText() override;
  // The sound device (SdlAudio.cpp).
  std::unique_ptr<AudioOutput> openAudio(int sampleRate, std::string& error) override;

 protected:
  // For a host that starts SDL itself (the web page's).
  explicit SdlHost(const SdlOptions& options);

 private:
  void pumpEvents();
  PointerEvent pointerAt(int x, int y, bool click) const;
  void present();
  void presentIfDue(bool changedOnly);
  uint64_t now() const;

  SdlOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool quitRequested_ = false;
  uint64_t lastPresent_ = 0;
  uint64_t lastPump_ = 0;
  uint64_t presentInterval_ = 0;  // performance-counter units between two presents
  uint64_t pumpInterval_ = 0;
  std::string title_;
  std::string dropped_;
  std::string pasted_;
  bool swallowV_ = false;  // the V of Ctrl+Shift+V is no key for the ZX81
  int windowScale_ = 1;
  FrameMemory shown_{};  // what the window shows, to skip presents that change nothing
  bool shownValid_ = false;
  std::unique_ptr<SdlGameControllers> controllers_;  // none when SDL could not open them
};

}  // namespace zx81
