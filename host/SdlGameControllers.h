#pragma once

// The SDL2 game controllers plugged in, as one joystick: the d-pad, the left stick past a
// dead zone and the A and B buttons as fire, of every controller together; and as the
// menu's buttons (A, B, Start or Guide). A controller plugged in while the program runs is
// opened when SDL reports it, and one pulled out lets go of what it held.

#include <SDL.h>

#include <vector>

#include "host/JoystickState.h"
#include "host/MenuButtons.h"

namespace zx81 {

class SdlGameControllers {
 public:
  // The left stick's travel, of 32,767, that does nothing: about a quarter.
  static constexpr int kStickDeadZone = 8000;

  SdlGameControllers() = default;
  SdlGameControllers(const SdlGameControllers&) = delete;
  SdlGameControllers& operator=(const SdlGameControllers&) = delete;
  ~SdlGameControllers();

  // Takes a controller event (added, removed, button, axis); false for any other event.
  bool handle(const SDL_Event& event);
  JoystickState held() const;
  MenuButtons menuButtons() const;
  std::size_t count() const { return pads_.size(); }

 private:
  struct Pad {
    SDL_JoystickID id;
    SDL_GameController* controller;
    uint32_t buttons;  // a bit for each SDL button held, by its number
    int stickX;
    int stickY;
  };
  void open(int deviceIndex);
  void close(SDL_JoystickID id);
  Pad* find(SDL_JoystickID id);

  std::vector<Pad> pads_;
};

}  // namespace zx81
