#include "machine/devices/Devices.h"

#include <algorithm>

namespace zx81 {

void Devices::fit(std::unique_ptr<Device> device) {
  Device* d = device.get();
  if (d->readsPorts()) portReaders_.push_back(d);
  if (d->writesPorts()) portWriters_.push_back(d);
  if (d->readsJoystick()) joystickReaders_.push_back(d);
  if (d->watchesSync()) syncWatchers_.push_back(d);
  for (const AddressWindow& w : d->writeWindows()) {
    watches_.push_back({w, d});
    lowestWatched_ = std::min<uint32_t>(lowestWatched_, w.first);
  }
  if (d->patternRule() != PatternRule::Standard) patternRule_ = d->patternRule();
  if (d->colourControl() != nullptr) colourControl_ = d->colourControl();
  all_.push_back(std::move(device));
}

void Devices::clear() {
  all_.clear();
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
