#pragma once

// What the command line asks of snapshots: one to start from, one to write at the end,
// and whether the window keeps the last minute for rewinding.

#include <memory>
#include <string>

#include "machine/SnapshotFormat.h"

namespace zx81 {

struct SnapshotOptions {
  std::string loadPath;  // --snapshot, or a .z81snap PROGRAM; empty: none
  // The snapshot of loadPath, read and checked against the rest of the command line.
  std::shared_ptr<const SnapshotFile> loaded;
  std::string savePath;  // --snapshot-save; empty: none
  bool rewind = false;   // keep a snapshot a second for F7 (the window's)
};

}  // namespace zx81
