#include "machine/devices/Devices.h"

#include <algorithm>

namespace zx81 {

void Devices::fit(std::unique_ptr<Device> device) {
  takeRoles(device.get());
  if (device->patternRule() != PatternRule::Standard) patternRule_ = device->patternRule();
  if (device->colourControl() != nullptr) colourControl_ = device->colourControl();
  all_.push_back(std::move(device));
}

void Devices::fitWatcher(std::unique_ptr<Device> device) {
  takeRoles(device.get());
  watchers_.push_back(std::move(device));
}

void Devices::takeRoles(Device* d) {
  if (d->readsPorts()) portReaders_.push_back(d);
  if (d->writesPorts()) portWriters_.push_back(d);
  if (d->readsJoystick()) joystickReaders_.push_back(d);
  if (d->watchesSync()) syncWatchers_.push_back(d);
  for (const AddressWindow& w : d->writeWindows()) {
    watches_.push_back({w, d});
    lowestWatched_ = std::min<uint32_t>(lowestWatched_, w.first);
  }
}

void Devices::clear() {
  all_.clear();
  watchers_.clear();
  portReaders_.clear();
  portWriters_.clear();
  joystickReaders_.clear();
  syncWatchers_.clear();
  watches_.clear();
  lowestWatched_ = 0x10000;
  patternRule_ = PatternRule::Standard;
  colourControl_ = nullptr;
}

void Devices::writeMemory(uint16_t address, uint8_t value, TState now) {
  for (const Watch& w : watches_) {
    if (address >= w.window.first && address <= w.window.last) w.device->writeMemory(address, value, now);
  }
}

}  // namespace zx81
