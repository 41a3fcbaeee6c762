#include "host/SdlGameControllers.h"

#include <algorithm>

namespace zx81 {

namespace {

uint8_t buttonBit(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return JoystickState::kRight;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return JoystickState::kLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return JoystickState::kDown;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return JoystickState::kUp;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_B:
      return JoystickState::kFire;
    default:
      return 0;
  }
}

uint8_t menuBit(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return MenuButtons::kChoose;
    case SDL_CONTROLLER_BUTTON_B:
      return MenuButtons::kBack;
    case SDL_CONTROLLER_BUTTON_START:
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return MenuButtons::kMenu;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return MenuButtons::kPageUp;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return MenuButtons::kPageDown;
    default:
      return 0;
  }
}

constexpr SDL_GameControllerButton kButtonsUsed[] = {
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,  SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_GUIDE,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
};

}  // namespace

SdlGameControllers::~SdlGameControllers() {
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
}

SdlGameControllers::Pad* SdlGameControllers::find(SDL_JoystickID id) {
  for (Pad& pad : pads_) {
    if (pad.id == id) return &pad;
  }
  return nullptr;
}

void SdlGameControllers::open(int deviceIndex) {
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (controller == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  // SDL reports the controllers present at start-up once more as added.
  if (find(id) != nullptr) {
    SDL_GameControllerClose(controller);
    return;
  }
  // What is held while it is plugged in counts at once, not from its next change.
  Pad pad{id, controller, 0, 0, 0};
  for (SDL_GameControllerButton button : kButtonsUsed) {
    if (SDL_GameControllerGetButton(controller, button)) pad.buttons |= uint32_t{1} << button;
  }
  pad.stickX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
  pad.stickY = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
  pads_.push_back(pad);
}

void SdlGameControllers::close(SDL_JoystickID id) {
  const auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  SDL_GameControllerClose(it->controller);
  pads_.erase(it);
}

bool SdlGameControllers::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      open(event.cdevice.which);  // a device index here, an instance id everywhere else
      return true;
    case SDL_CONTROLLERDEVICEREMOVED:
      close(event.cdevice.which);
      return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      Pad* pad = find(event.cbutton.which);
      if (pad == nullptr || event.cbutton.button >= 32) return true;
      const uint32_t bit = uint32_t{1} << event.cbutton.button;
      if (event.type == SDL_CONTROLLERBUTTONDOWN) pad->buttons |= bit;
      else pad->buttons &= ~bit;
      return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
      Pad* pad = find(event.caxis.which);
      if (pad == nullptr) return true;
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) pad->stickX = event.caxis.value;
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) pad->stickY = event.caxis.value;
      return true;
    }
    default:
      return false;
  }
}

JoystickState SdlGameControllers::held() const {
  JoystickState held;
  for (const Pad& pad : pads_) {
    // Fire stays held while either fire button is, however the other one goes.
    for (SDL_GameControllerButton button : kButtonsUsed) {
      if (pad.buttons & (uint32_t{1} << button)) held.held |= buttonBit(button);
    }
    held = held | stickDirections(pad.stickX, pad.stickY, kStickDeadZone);
  }
  return held;
}

MenuButtons SdlGameControllers::menuButtons() const {
  MenuButtons held;
  for (const Pad& pad : pads_) {
    for (SDL_GameControllerButton button : kButtonsUsed) {
      if (pad.buttons & (uint32_t{1} << button)) held.held |= menuBit(button);
    }
  }
  return held;
}

}  // namespace zx81
