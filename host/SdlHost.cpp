#include "host/SdlHost.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <utility>

#include "host/ScanCodes.h"
#include "host/SdlGameControllers.h"
#include "host/VgaPalette.h"

namespace zx81 {

int fittingScale(int areaWidth, int areaHeight) {
  return std::max(1, std::min(areaWidth / kFrameWidth, areaHeight / kFrameHeight));
}

int chooseWindowScale(int requested, int areaWidth, int areaHeight, std::string& note) {
  note.clear();
  const int fitting = fittingScale(areaWidth, areaHeight);
  if (requested <= 0) return fitting;
  if (requested <= fitting) return requested;
  note = "--scale " + std::to_string(requested) + " makes a " +
         std::to_string(kFrameWidth * requested) + "x" + std::to_string(kFrameHeight * requested) +
         " window, larger than the screen's usable " + std::to_string(areaWidth) + "x" +
         std::to_string(areaHeight) + "; using --scale " + std::to_string(fitting);
  return fitting;
}

namespace {

// Drivers that show nothing: SDL falls back to them when no display can be opened.
bool isInvisibleDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

std::string noDisplayReason() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "no display to open a window on (DISPLAY is not set)";
  }
  std::string which = display != nullptr && *display != '\0' ? display : wayland;
  return "cannot open the display \"" + which + "\"";
}

}  // namespace

std::unique_ptr<SdlHost> SdlHost::create(const SdlOptions& options, std::string& error) {
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool driverChosen = requested != nullptr && *requested != '\0';
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Without a Wayland display, asking for it only makes libwayland complain on stderr.
  if (!driverChosen && (wayland == nullptr || *wayland == '\0')) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
    error = (driverChosen ? std::string("cannot open a window: ") + SDL_GetError()
                          : noDisplayReason());
    return nullptr;
  }
  // A window nobody can see would run at full speed for nothing: refuse it unless the
  // user asked for such a driver by name.
  if (!driverChosen && isInvisibleDriver(SDL_GetCurrentVideoDriver())) {
    SDL_Quit();
    error = noDisplayReason();
    return nullptr;
  }
  return std::unique_ptr<SdlHost>(new SdlHost(options));
}

SdlHost::SdlHost(const SdlOptions& options) : options_(options), title_(options.title) {
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  int refresh = 60;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) {
    refresh = mode.refresh_rate;
  }
  presentInterval_ = frequency / static_cast<uint64_t>(refresh);
  // Events are fetched at most every 2 ms: often enough for any typist, rare enough that
  // the unpaced emulation does not spend its time in the event queue.
  pumpInterval_ = frequency / 500;
  // Always, joystick or not, since a controller drives the menu too; with none plugged
  // in they cost nothing. The keyboard still drives the joystick and the menu without them.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    controllers_ = std::make_unique<SdlGameControllers>();
  } else {
    std::fprintf(stderr, "zx81: no game controllers (%s)%s\n", SDL_GetError(),
                 options_.joystickFitted ? "; the keys drive the joystick" : "");
  }
}

SdlHost::~SdlHost() {
  setTextMode();
  controllers_.reset();
  SDL_Quit();
}

uint64_t SdlHost::now() const { return SDL_GetPerformanceCounter(); }

void SdlHost::setGraphicsMode() {
  if (window_ != nullptr) return;
  int scale = options_.scale > 0 ? options_.scale : 3;
  SDL_DisplayMode mode;
  const bool haveMode = SDL_GetCurrentDisplayMode(0, &mode) == 0;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    if (haveMode) usable = {0, 0, mode.w, mode.h};
  }
  if (usable.w > 0 && usable.h > 0) {
    std::string note;
    scale = chooseWindowScale(options_.scale, usable.w, usable.h, note);
    if (!note.empty()) std::fprintf(stderr, "zx81: %s\n", note.c_str());
  }
  windowScale_ = scale;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  int width = kFrameWidth * scale;
  int height = kFrameHeight * scale;
  if (options_.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The display's size as well, for desktops without a window manager to honour it.
    if (haveMode) {
      width = mode.w;
      height = mode.h;
    }
  }
  window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  if (window_ == nullptr) {
    SDL_Log("cannot create the window: %s", SDL_GetError());
    throw ProgramExit{1};
  }
  // No vsync: a present must never hold the emulation back; presents are rate-limited.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    SDL_Log("cannot create a renderer: %s", SDL_GetError());
    throw ProgramExit{1};
  }
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               kFrameWidth, kFrameHeight);
  SDL_StopTextInput();
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  shownValid_ = false;
  present();
}

void SdlHost::setTextMode() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

void SdlHost::setTitle(const std::string& title) {
  title_ = title;
  if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

bool SdlHost::toggleFullscreen() {
  if (window_ == nullptr) return false;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (full) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, kFrameWidth * windowScale_, kFrameHeight * windowScale_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  } else {
    // Without a window manager to honour the flag the window must take the display's size
    // itself, and SDL resizes only a window that is not yet fullscreen.
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0) {
      SDL_SetWindowPosition(window_, 0, 0);
      SDL_SetWindowSize(window_, mode.w, mode.h);
    }
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  shownValid_ = false;
  present();
  return true;
}

std::string SdlHost::takeDroppedFile() { return std::exchange(dropped_, std::string()); }

std::string SdlHost::takePastedText() { return std::exchange(pasted_, std::string()); }

namespace {

std::string takeSdlText(char* text) {
  std::string out = text != nullptr ? text : "";
  SDL_free(text);
  return out;
}

}  // namespace

void SdlHost::present() {
  lastPresent_ = now();
  if (renderer_ == nullptr || texture_ == nullptr) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    const Palette& palette = vgaPalette();
    uint32_t argb[256];
    for (int i = 0; i < 256; ++i) {
      argb[i] = 0xFF000000u | (uint32_t{palette[i].r} << 16) | (uint32_t{palette[i].g} << 8) |
                palette[i].b;
    }
    for (int y = 0; y < kFrameHeight; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
      const uint8_t* source = frameMemory.data() + y * kFrameWidth;
      for (int x = 0; x < kFrameWidth; ++x) row[x] = argb[source[x]];
    }
    SDL_UnlockTexture(texture_);
  }
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  const int scale = std::max(1, std::min(outputWidth / kFrameWidth, outputHeight / kFrameHeight));
  SDL_Rect target{(outputWidth - kFrameWidth * scale) / 2,
                  (outputHeight - kFrameHeight * scale) / 2, kFrameWidth * scale,
                  kFrameHeight * scale};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  SDL_RenderPresent(renderer_);
  shown_ = frameMemory;
  shownValid_ = true;
}

void SdlHost::presentIfDue(bool changedOnly) {
  if (now() - lastPresent_ < presentInterval_) return;
  if (changedOnly && shownValid_ && shown_ == frameMemory) return;
  present();
}

PointerEvent SdlHost::pointerAt(int x, int y, bool click) const {
  // The picture's place as present() puts it, in window coordinates.
  int width = kFrameWidth;
  int height = kFrameHeight;
  if (window_ != nullptr) SDL_GetWindowSize(window_, &width, &height);
  const int scale = std::max(1, std::min(width / kFrameWidth, height / kFrameHeight));
  PointerEvent event;
  event.x = (x - (width - kFrameWidth * scale) / 2) / scale;
  event.y = (y - (height - kFrameHeight * scale) / 2) / scale;
  event.click = click;
  return event;
}

void SdlHost::pumpEvents() {
  lastPump_ = now();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (controllers_ != nullptr && controllers_->handle(event)) continue;
    switch (event.type) {
      case SDL_QUIT:
        quitRequested_ = true;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The keyboard's own repeat is not a new press: the key is still down.
        if (event.key.repeat != 0) break;
        const bool down = event.type == SDL_KEYDOWN;
        if (event.key.keysym.scancode == SDL_SCANCODE_V) {
          const Uint16 mod = event.key.keysym.mod;
          if (down && (mod & KMOD_CTRL) && (mod & KMOD_SHIFT)) {
            pasted_ += takeSdlText(SDL_GetClipboardText());
            swallowV_ = true;
            break;
          }
          if (!down && swallowV_) {
            swallowV_ = false;
            break;
          }
        }
        keyEvent(scanCodeFromUsbUsage(event.key.keysym.scancode), down);
        keyEvent(extraScanCodeFromUsbUsage(event.key.keysym.scancode), down);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_MIDDLE) {
          pasted_ += takeSdlText(SDL_GetPrimarySelectionText());
        } else if (event.button.button == SDL_BUTTON_LEFT && wantPointer) {
          pointerEvents.push_back(pointerAt(event.button.x, event.button.y, true));
        }
        break;
      case SDL_MOUSEMOTION:
        if (wantPointer) pointerEvents.push_back(pointerAt(event.motion.x, event.motion.y, false));
        break;
      case SDL_MOUSEWHEEL:
        if (wantPointer && event.wheel.y != 0) {
          PointerEvent wheel;
          wheel.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
          pointerEvents.push_back(wheel);
        }
        break;
      case SDL_DROPFILE:
        // The last file of a drop of several wins; the machine loads one program.
        if (event.drop.file != nullptr) {
          dropped_ = event.drop.file;
          SDL_free(event.drop.file);
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          shownValid_ = false;
        }
        break;
      default:
        break;
    }
  }
  if (controllers_ != nullptr) {
    joystick = controllers_->held();
    menuButtons = controllers_->menuButtons();
  }
  // Closing the window is Escape held for good.
  if (quitRequested_) keyStates[scan::Escape] = 0x80;
}

void SdlHost::pollEvents() {
  const uint64_t t = now();
  if (t - lastPump_ >= pumpInterval_) pumpEvents();
  if (t - lastPresent_ >= presentInterval_) presentIfDue(true);
}

void SdlHost::showFrame() {
  // Paced, every frame comes at its own time; a picture that changed nothing is not sent.
  if (!shownValid_ || shown_ != frameMemory) present();
}

void SdlHost::idle() {
  pumpEvents();
  presentIfDue(true);
  SDL_Delay(1);
}

bool SdlHost::waitForInput() {
  // The frame is always shown before a key wait, however recently the last one was.
  if (!shownValid_ || shown_ != frameMemory) present();
  pumpEvents();
  // A closed window ends any wait the way Escape ends the main loop.
  if (quitRequested_) throw ProgramExit{0};
  if (applyQueuedKey()) return true;
  if (inputScript != nullptr && inputScript->skipToNextEvent(keyStates)) return true;
  SDL_Delay(2);
  return true;
}

}  // namespace zx81
