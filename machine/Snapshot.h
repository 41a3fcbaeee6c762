#pragma once

// The whole machine as snapshot sections, and back. A snapshot is taken where the main
// loop can stop cleanly, at a 256-scan-line block point: every scan line before it has
// ended, none after it has begun. What it holds:
//   "shape"   RAM fitted, processor mode, the add-ons' names in their fitted order
//   "cpu"     every register, the T-state counter, MEMPTR, the last flag update, the
//             indexed address of DD CB / FD CB
//   "memory"  the 64K (the ROM and its patches too; the guard byte follows byte 0)
//   "machine" MachineState, VideoState, the keyboard rows and reads, the text-row trap
//             switch, the devices' clock, the program and SAVE names
//   "picture" the BackBuffer
//   "tape"    the deck: the tape's name and the play head (only with a tape in it)
//   "device.NAME" each fitted add-on's own state (Device::saveState)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CpuMode.h"
#include "machine/SnapshotFormat.h"
#include "machine/TvStandard.h"
#include "machine/tape/Tape.h"

namespace zx81 {

class Zx81Machine;

// The machine a snapshot needs before its state can go in.
struct SnapshotShape {
  int ramKilobytes = 16;
  CpuMode cpuMode = CpuMode::Strict;
  std::vector<std::string> devices;  // names, in the order they were fitted
  TvStandard tv = TvStandard::Pal;   // version 1 shapes had no 60 Hz machines

  friend bool operator==(const SnapshotShape&, const SnapshotShape&) = default;
};

SnapshotShape shapeOf(const Zx81Machine& machine);
// "16K, strict processor, no add-ons", for messages.
std::string describeShape(const SnapshotShape& shape);
// Reads the shape section; false, with the reason, when there is none or it is damaged.
bool readSnapshotShape(const SnapshotFile& file, SnapshotShape& shape, std::string& error);

// Every section of the machine's state.
void saveMachineSections(const Zx81Machine& machine, std::vector<SnapshotSection>& out);
// All but "memory" and "picture", for a keeper that stores those blocks its own way and
// adds them back (stored: SnapshotWriter::block with deflate false) before a restore.
void saveMachineSectionsButBlocks(const Zx81Machine& machine, std::vector<SnapshotSection>& out);

// Opens the tape a snapshot names again; nullptr, with the reason, when it cannot.
using TapeOpener = std::function<std::shared_ptr<const Tape>(const std::string& name, std::string& error)>;

struct RestoreOutcome {
  bool ok = false;
  std::string error;                  // why nothing was restored
  std::vector<std::string> warnings;  // restored, but: the tape is gone, ...
};

// Puts the snapshot's state into the machine, whose RAM and processor mode it sets; the
// add-ons fitted must be the snapshot's. Everything is checked before anything changes:
// on failure the machine is as it was. The speed setting stays the machine's own.
RestoreOutcome restoreMachine(Zx81Machine& machine, const SnapshotFile& file, const TapeOpener& openTape);

}  // namespace zx81
