// Fitting the add-ons: the list itself is built in devices/FitDevices.cpp.

#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::fitAddOns(const DeviceOptions& options) {
  fitDevices(devices_, options);
  for (const auto& device : devices_.all()) startDevice(*device);
  for (const auto& device : devices_.watchers()) startDevice(*device);
  afterFitting();
}

void Zx81Machine::fitDevice(std::unique_ptr<Device> device) {
  startDevice(*device);
  devices_.fit(std::move(device));
  afterFitting();
}

void Zx81Machine::startDevice(Device& device) {
  device.seeMemory(cpu.memory.bytes);
  device.seeRegisters(cpu.regs);
  device.sayThrough([this](const std::string& text) { hooks_->addOnHint(text); });
  if (device.readBackAddress() < AddressSpace::kSize) {
    device.keepReadBackIn(cpu.memory.bytes + device.readBackAddress());
  }
  device.reset(deviceClock());
}

void Zx81Machine::afterFitting() {
  // The write span and the display routines follow from what is fitted.
  updateWriteSpan();
  chooseDisplayRoutines();
}

}  // namespace zx81
