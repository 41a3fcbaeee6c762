#pragma once

// Snapshot files as the command line and the window use them: read and checked against
// the machine the command line asks for, written safely at the end of a run or on F5.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "machine/SnapshotFormat.h"
#include "machine/tape/Tape.h"

namespace zx81 {

struct EmulatorOptions;

// Reads and decodes a snapshot file; false, with the reason, when it is not one this
// program can use.
bool readSnapshotFile(const std::string& path, SnapshotFile& file, std::string& error);

// --snapshot FILE (or a .z81snap PROGRAM): reads it into options.snapshot.loaded and takes
// the machine it needs (RAM, processor, 50/60 Hz) from it. The snapshot wins over --ram,
// --cpu and --tv,
// saying so on err when they differ; add-ons must be the ones the command line fits.
// Returns the exit code (2) when the snapshot cannot be used, nullopt when the run goes on.
std::optional<int> takeSnapshotOption(const std::string& path, bool ramGiven, bool cpuGiven, bool tvGiven,
                                      bool addOnsGiven, EmulatorOptions& options, std::ostream& err);

// Opens again the tape a snapshot had in its deck, by the name it was inserted with, but
// only inside the current directory or the snapshot's own (snapshotDirectory; empty: no
// other), as a LOAD name is confined: no "..", no symbolic link, no absolute path
// elsewhere. A hostile snapshot cannot read any file it likes that way.
std::shared_ptr<const Tape> openSnapshotTape(const std::string& name, const std::string& snapshotDirectory,
                                             std::string& error);

}  // namespace zx81
