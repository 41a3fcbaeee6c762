// Fitting the add-ons: the list itself is built in devices/FitDevices.cpp.

#include "machine/Zx81Machine.h"

namespace zx81 {

void Zx81Machine::fitAddOns(const DeviceOptions& options) {
  fitDevices(devices_, options);
  for (const auto& device : devices_.all()) device->seeMemory(cpu.memory.bytes);
  devices_.reset(deviceClock());
  updateWriteSpan();
  chooseDisplayRoutines();
}

void Zx81Machine::fitDevice(std::unique_ptr<Device> device) {
  device->seeMemory(cpu.memory.bytes);
  device->reset(deviceClock());
  devices_.fit(std::move(device));
  updateWriteSpan();
  chooseDisplayRoutines();
}

}  // namespace zx81
