#pragma once

// The add-ons fitted to one machine, and the decoding that reaches them. Fitted once, when
// the machine is configured; with none fitted the machine's ports and memory run as the
// bare ZX81's and nothing here is called.

#include <memory>
#include <vector>

#include "machine/devices/Device.h"

namespace zx81 {

class Devices {
 public:
  // Takes ownership; the device's roles are read now.
  void fit(std::unique_ptr<Device> device);
  // A device that only watches the bus (AddOnHints): it takes part in the decoding as a
  // fitted one does, but is no add-on of the machine: not in all(), so no snapshot or list
  // of what is fitted names it.
  void fitWatcher(std::unique_ptr<Device> device);
  void clear();

  bool empty() const { return all_.empty() && watchers_.empty(); }
  bool anyPortReader() const { return !portReaders_.empty(); }
  bool anyPortWriter() const { return !portWriters_.empty(); }
  bool anyJoystickReader() const { return !joystickReaders_.empty(); }
  // What the display asks of the devices (see Device): the last fitted device's rule that
  // is not the standard one, and the colour control byte of the one that colours.
  PatternRule patternRule() const { return patternRule_; }
  const uint8_t* colourControl() const { return colourControl_; }
  bool anySyncWatcher() const { return !syncWatchers_.empty(); }
  // The lowest address any write window starts at (0x10000: none).
  uint32_t lowestWatchedAddress() const { return lowestWatched_; }

  void reset(TState now) {
    for (auto& d : all_) d->reset(now);
    for (auto& d : watchers_) d->reset(now);
  }
  void readPort(uint16_t port, uint8_t& value, TState now) {
    for (Device* d : portReaders_) d->readPort(port, value, now);
  }
  void writePort(uint16_t port, uint8_t value, TState now) {
    for (Device* d : portWriters_) d->writePort(port, value, now);
  }
  void writeMemory(uint16_t address, uint8_t value, TState now);
  void setJoystick(JoystickState held) {
    for (Device* d : joystickReaders_) d->setJoystick(held);
  }
  void syncChanged(bool on, TState now) {
    for (Device* d : syncWatchers_) d->syncChanged(on, now);
  }
  void catchUp(TState now) {
    for (auto& d : all_) d->catchUp(now);
    for (auto& d : watchers_) d->catchUp(now);
  }

  const std::vector<std::unique_ptr<Device>>& all() const { return all_; }
  const std::vector<std::unique_ptr<Device>>& watchers() const { return watchers_; }
  // The fitted device of type T, or nullptr.
  template <class T>
  T* find() const {
    for (const auto& d : all_) {
      if (auto* t = dynamic_cast<T*>(d.get())) return t;
    }
    return nullptr;
  }

 private:
  struct Watch {
    AddressWindow window;
    Device* device;
  };
  void takeRoles(Device* d);
  std::vector<std::unique_ptr<Device>> all_;
  std::vector<std::unique_ptr<Device>> watchers_;
  std::vector<Device*> portReaders_;
  std::vector<Device*> portWriters_;
  std::vector<Device*> joystickReaders_;
  std::vector<Device*> syncWatchers_;
  std::vector<Watch> watches_;
  uint32_t lowestWatched_ = 0x10000;
  PatternRule patternRule_ = PatternRule::Standard;
  const uint8_t* colourControl_ = nullptr;
};

}  // namespace zx81
