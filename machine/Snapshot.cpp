#include "machine/Snapshot.h"

#include <algorithm>
#include <cstring>

#include "machine/Zx81Machine.h"

namespace zx81 {

namespace {

constexpr uint32_t kShapeVersion = 2;  // 2: the 50/60 Hz link
constexpr uint32_t kCpuVersion = 1;
constexpr uint32_t kMemoryVersion = 1;
// 2: the ROM short cuts taken; 3: scan lines of 207 T-states (208 before).
constexpr uint32_t kMachineVersion = 3;
constexpr uint32_t kPictureVersion = 1;
constexpr uint32_t kTapeVersion = 1;
constexpr std::size_t kTextLimit = 4096;
constexpr const char* kDevicePrefix = "device.";

// The state that a machine restores only as a whole, read and checked before any of it
// goes in.
struct MachineImage {
  Z80Registers regs{};
  int32_t tStateCounter = 0;
  uint16_t indexedAddress = 0;
  uint16_t memptr = 0;
  FlagUpdate lastFlags = FlagUpdate::None;
  std::vector<uint8_t> memory;
  MachineState state;
  VideoState video;
  std::array<uint8_t, 8> keyboardRows{};
  KeyboardReads keyboardReads;
  bool textRowTrapEnabled = true;
  TState clockBeforeReset = 0;
  std::string programName;
  bool programNameFromMachine = false;
  std::vector<uint8_t> saveName;
  std::string tapeProblem;
  RomShortCuts romShortCuts;
  bool takenWith208TStateLines = false;
  std::vector<uint8_t> picture;
};

struct TapeImage {
  bool present = false;
  std::string name;
  uint64_t levels = 0;
  uint64_t index = 0;
  uint64_t offset = 0;
  bool playing = false;
  uint64_t leadIn = 0;
  uint64_t clock = 0;
  uint64_t lastListen = 0;
};

std::string newerSection(const SnapshotSection& s, uint32_t known) {
  if (s.version == 0) {
    return "its \"" + s.name + "\" section is damaged: version 0, which no zx81 writes";
  }
  return "its \"" + s.name + "\" section is version " + std::to_string(s.version) +
         ", newer than this zx81 reads (" + std::to_string(known) + "): use a newer zx81";
}

// A section this program cannot do without, of a version it knows.
const SnapshotSection* required(const SnapshotFile& file, const char* name, uint32_t known,
                                std::string& error) {
  const SnapshotSection* s = file.find(name);
  if (s == nullptr) {
    error = std::string("it has no \"") + name + "\" section";
  } else if (s->version == 0 || s->version > known) {
    error = newerSection(*s, known);
    s = nullptr;
  }
  return s;
}

}  // namespace

// The machine's and the deck's private state, seen from here alone.
struct SnapshotAccess {
  static void save(const Zx81Machine& m, std::vector<SnapshotSection>& out, bool blocks);
  static bool read(const SnapshotFile& file, MachineImage& image, TapeImage& tape, std::string& error);
  static void apply(Zx81Machine& m, MachineImage& image);
  static void saveTape(const TapeDeck& deck, SnapshotWriter& w) {
    w.text(deck.name_);
    w.u64(deck.tape_->size());
    w.u64(deck.index_);
    w.u64(deck.offset_);
    w.u8(deck.playing_ ? 1 : 0);
    w.u64(deck.leadIn_);
    w.u64(deck.clock_);
    w.u64(deck.lastListen_);
  }
  static void applyTape(TapeDeck& deck, std::shared_ptr<const Tape> tape, const TapeImage& t) {
    deck.insert(std::move(tape), t.name);
    deck.index_ = static_cast<std::size_t>(t.index);
    deck.offset_ = t.offset;
    deck.playing_ = t.playing;
    deck.leadIn_ = t.leadIn;
    deck.clock_ = t.clock;
    deck.lastListen_ = t.lastListen;
  }
};

SnapshotShape shapeOf(const Zx81Machine& machine) {
  SnapshotShape shape;
  shape.ramKilobytes = machine.ramKilobytes();
  shape.cpuMode = machine.cpuMode;
  for (const auto& d : machine.devices().all()) shape.devices.emplace_back(d->name());
  shape.tv = machine.tvStandard;
  return shape;
}

namespace {
std::string deviceList(const std::vector<std::string>& devices) {
  if (devices.empty()) return "no add-ons";
  std::string s = "the add-ons";
  for (const std::string& d : devices) s += " " + d;
  return s;
}
}  // namespace

std::string describeShape(const SnapshotShape& shape) {
  return std::to_string(shape.ramKilobytes) + "K" + (shape.tv == TvStandard::Ntsc ? " 60 Hz" : "") + ", " +
         std::string(cpuModeName(shape.cpuMode)) + " processor, " + deviceList(shape.devices);
}

bool readSnapshotShape(const SnapshotFile& file, SnapshotShape& shape, std::string& error) {
  const SnapshotSection* s = required(file, "shape", kShapeVersion, error);
  if (s == nullptr) return false;
  SnapshotReader r(*s);
  SnapshotShape out;
  out.ramKilobytes = r.u16();
  const uint8_t cpu = r.u8();
  const uint8_t count = r.u8();
  for (uint8_t i = 0; i < count && r.ok(); ++i) out.devices.push_back(r.text(kSnapshotNameLimit));
  const uint8_t tv = s->version >= 2 ? r.u8() : 0;
  const int ram = out.ramKilobytes;
  if (!r.ok() || !r.atEnd() || cpu > 1 || tv > 1 ||
      !(ram == 1 || ram == 2 || ram == 4 || ram == 16 || ram == 32 || ram == 48)) {
    error = "its \"shape\" section is damaged";
    return false;
  }
  out.cpuMode = cpu == 1 ? CpuMode::Full : CpuMode::Strict;
  out.tv = tv == 1 ? TvStandard::Ntsc : TvStandard::Pal;
  shape = std::move(out);
  return true;
}

void saveMachineSections(const Zx81Machine& machine, std::vector<SnapshotSection>& out) {
  SnapshotAccess::save(machine, out, true);
}

void saveMachineSectionsButBlocks(const Zx81Machine& machine, std::vector<SnapshotSection>& out) {
  SnapshotAccess::save(machine, out, false);
}

void SnapshotAccess::save(const Zx81Machine& m, std::vector<SnapshotSection>& out, bool blocks) {
  const auto section = [&out](const char* name, uint32_t version) -> std::vector<uint8_t>& {
    out.push_back({name, version, {}});
    return out.back().bytes;
  };
  {
    SnapshotWriter w(section("shape", kShapeVersion));
    const SnapshotShape shape = shapeOf(m);
    w.u16(static_cast<uint32_t>(shape.ramKilobytes));
    w.u8(shape.cpuMode == CpuMode::Full ? 1 : 0);
    w.u8(static_cast<uint32_t>(shape.devices.size()));
    for (const std::string& d : shape.devices) w.text(d);
    w.u8(shape.tv == TvStandard::Ntsc ? 1 : 0);
  }
  {
    SnapshotWriter w(section("cpu", kCpuVersion));
    const Z80Registers& r = m.cpu.regs;
    for (uint16_t pair : {r.AF, r.BC, r.DE, r.HL, r.IX, r.IY, r.SP, r.PC, r.AF_, r.BC_, r.DE_, r.HL_}) {
      w.u16(pair);
    }
    for (uint8_t b : {r.interruptMode, r.IFF1, r.IFF2, r.I, r.refreshCounter, r.refreshBit7}) w.u8(b);
    w.u32(static_cast<uint32_t>(m.cpu.tStateCounter));
    w.u16(m.cpu.indexedAddress);
    w.u16(m.cpu.memptr);
    w.u8(static_cast<uint32_t>(m.cpu.lastFlags));
  }
  if (blocks) {
    SnapshotWriter w(section("memory", kMemoryVersion));
    w.block(m.cpu.memory.bytes, AddressSpace::kSize);
  }
  {
    SnapshotWriter w(section("machine", kMachineVersion));
    const MachineState& s = m.state;
    w.u8(static_cast<uint32_t>(s.runMode));
    w.u16(s.dumpAddress);
    w.u16(s.breakpointAddress);
    w.u32(static_cast<uint32_t>(s.speedSetting));
    w.u32(static_cast<uint32_t>(s.pacingCounter));
    w.u32(s.framesSeen);
    w.u8(s.nmiGeneratorOn);
    w.u32(s.scanLineCounter);
    w.u32(s.displayLine);
    w.u8(s.lineCounter);
    w.u8(s.vsyncJustEnded);
    w.u8(s.colourScheme);
    w.u32(s.paperColour);
    w.u32(s.inkColour);
    w.u8(s.frameCounter);
    w.u8(s.displayLineInProgress);
    w.u32(s.marginLinesLeft);
    const VideoState& v = m.video;
    w.u8(v.vsyncActive);
    w.bytes(v.syncAtLineEnd.data(), v.syncAtLineEnd.size());
    w.u32(v.vsyncChangeLine);
    w.u8(v.screenBlanked);
    w.u32(v.linePosition);
    w.u32(v.pixelPosition);
    w.u64(v.charactersFetched);
    w.bytes(m.keyboardRows.data(), m.keyboardRows.size());
    const KeyboardReads& k = m.keyboardReads;
    for (uint64_t n : k.rowReads) w.u64(n);
    w.u64(k.romScans);
    w.u64(k.lastTakenScan);
    w.u64(k.lastListeningScan);
    w.u64(k.otherReads);
    w.u8(k.romHasWaited);
    w.u8(k.debounceIdle);
    w.u8(m.textRowTrapEnabled);
    w.u64(m.clockBeforeReset_);
    w.text(m.programName_);
    w.u8(m.programNameFromMachine_);
    w.text(std::string(m.saveName_.begin(), m.saveName_.end()));
    w.text(m.tapeProblem);
    w.u8(shortCutBits(m.romShortCuts));
  }
  if (blocks) {
    SnapshotWriter w(section("picture", kPictureVersion));
    w.block(m.backBuffer.data(), m.backBuffer.size());
  }
  if (m.tapeDeck.loaded()) {
    SnapshotWriter w(section("tape", kTapeVersion));
    saveTape(m.tapeDeck, w);
  }
  for (const auto& d : m.devices().all()) {
    std::vector<uint8_t>& bytes = section("", d->stateVersion());
    out.back().name = std::string(kDevicePrefix) + d->name();
    d->saveState(bytes);
  }
}

bool SnapshotAccess::read(const SnapshotFile& file, MachineImage& image, TapeImage& tape,
                          std::string& error) {
  const SnapshotSection* cpu = required(file, "cpu", kCpuVersion, error);
  if (cpu == nullptr) return false;
  {
    SnapshotReader r(*cpu);
    Z80Registers& g = image.regs;
    for (uint16_t* pair : {&g.AF, &g.BC, &g.DE, &g.HL, &g.IX, &g.IY, &g.SP, &g.PC, &g.AF_, &g.BC_,
                           &g.DE_, &g.HL_}) {
      *pair = r.u16();
    }
    g.interruptMode = r.u8();
    g.IFF1 = r.flag();
    g.IFF2 = r.flag();
    g.I = r.u8();
    g.refreshCounter = r.u8();
    g.refreshBit7 = r.u8();
    const uint32_t t = r.u32();
    image.tStateCounter = static_cast<int32_t>(t);
    image.indexedAddress = r.u16();
    image.memptr = r.u16();
    const uint8_t flags = r.u8();
    image.lastFlags = static_cast<FlagUpdate>(flags);
    // A scan line's counter stays below a text row's eight lines and the lines after it.
    if (!r.ok() || !r.atEnd() || g.interruptMode > 2 || (g.refreshBit7 != 0 && g.refreshBit7 != 0x80) ||
        t >= 0x10000 || flags > static_cast<uint8_t>(FlagUpdate::FromIff2)) {
      error = "its \"cpu\" section is damaged";
      return false;
    }
  }
  const SnapshotSection* memory = required(file, "memory", kMemoryVersion, error);
  if (memory == nullptr) return false;
  {
    SnapshotReader r(*memory);
    image.memory.resize(AddressSpace::kSize + 1);
    r.block(image.memory.data(), AddressSpace::kSize);
    if (!r.ok() || !r.atEnd()) {
      error = "its \"memory\" section is damaged";
      return false;
    }
    image.memory[AddressSpace::kGuard] = image.memory[0];
  }
  const SnapshotSection* machine = required(file, "machine", kMachineVersion, error);
  if (machine == nullptr) return false;
  {
    SnapshotReader r(*machine);
    MachineState& s = image.state;
    const uint8_t runMode = r.u8();
    s.runMode = static_cast<RunMode>(runMode);
    s.dumpAddress = r.u16();
    s.breakpointAddress = r.u16();
    s.speedSetting = static_cast<int32_t>(r.u32());
    s.pacingCounter = static_cast<int32_t>(r.u32());
    s.framesSeen = r.u32();
    s.nmiGeneratorOn = r.flag();
    s.scanLineCounter = r.u32();
    s.displayLine = r.u32();
    s.lineCounter = r.u8();
    s.vsyncJustEnded = r.flag();
    s.colourScheme = r.u8();
    s.paperColour = r.u32();
    s.inkColour = r.u32();
    s.frameCounter = r.u8();
    s.displayLineInProgress = r.flag();
    s.marginLinesLeft = r.u32();
    VideoState& v = image.video;
    v.vsyncActive = r.flag();
    r.bytes(v.syncAtLineEnd.data(), v.syncAtLineEnd.size());
    v.vsyncChangeLine = r.u32();
    v.screenBlanked = r.flag();
    v.linePosition = r.u32();
    v.pixelPosition = r.u32();
    v.charactersFetched = r.u64();
    r.bytes(image.keyboardRows.data(), image.keyboardRows.size());
    KeyboardReads& k = image.keyboardReads;
    for (uint64_t& n : k.rowReads) n = r.u64();
    k.romScans = r.u64();
    k.lastTakenScan = r.u64();
    k.lastListeningScan = r.u64();
    k.otherReads = r.u64();
    k.romHasWaited = r.flag();
    k.debounceIdle = r.flag();
    image.textRowTrapEnabled = r.flag();
    image.clockBeforeReset = r.u64();
    image.programName = r.text(kTextLimit);
    image.programNameFromMachine = r.flag();
    const std::string saveName = r.text(Zx81Machine::kNameBufferSize);
    image.saveName.assign(saveName.begin(), saveName.end());
    image.tapeProblem = r.text(kTextLimit);
    // Before version 2 every ROM was patched and the NMI short cut always taken.
    const uint8_t shortCuts = machine->version >= 2 ? r.u8() : shortCutBits(RomShortCuts{});
    image.romShortCuts = shortCutsFromBits(shortCuts);
    image.takenWith208TStateLines = machine->version < 3;
    // Palette indices fill all four bytes; positions stay well inside what the display
    // arithmetic can add to without wrapping.
    const auto palette = [](uint32_t c) { return (c & 0xFF) * 0x01010101u == c; };
    if (!r.ok() || !r.atEnd() || runMode > 3 || (s.speedSetting != kSpeedPaced && s.speedSetting != kSpeedUnpaced) ||
        s.pacingCounter < 1 || s.pacingCounter > kSpeedUnpaced || s.lineCounter > 7 || s.colourScheme > 3 ||
        s.frameCounter > 3 || s.marginLinesLeft > 256 || shortCuts > 0x3F || !palette(s.paperColour) ||
        !palette(s.inkColour) || v.linePosition >= (1u << 24) || v.pixelPosition >= (1u << 24)) {
      error = "its \"machine\" section is damaged";
      return false;
    }
  }
  const SnapshotSection* picture = required(file, "picture", kPictureVersion, error);
  if (picture == nullptr) return false;
  {
    SnapshotReader r(*picture);
    image.picture.resize(kBackBufferBytes);
    r.block(image.picture.data(), image.picture.size());
    if (!r.ok() || !r.atEnd()) {
      error = "its \"picture\" section is damaged";
      return false;
    }
  }
  if (const SnapshotSection* t = file.find("tape")) {
    if (t->version == 0 || t->version > kTapeVersion) {
      error = newerSection(*t, kTapeVersion);
      return false;
    }
    SnapshotReader r(*t);
    tape.present = true;
    tape.name = r.text(kTextLimit);
    tape.levels = r.u64();
    tape.index = r.u64();
    tape.offset = r.u64();
    tape.playing = r.flag();
    tape.leadIn = r.u64();
    tape.clock = r.u64();
    tape.lastListen = r.u64();
    if (!r.ok() || !r.atEnd() || tape.name.empty() || tape.index > tape.levels) {
      error = "its \"tape\" section is damaged";
      return false;
    }
  }
  return true;
}

void SnapshotAccess::apply(Zx81Machine& m, MachineImage& image) {
  m.cpu.regs = image.regs;
  m.cpu.tStateCounter = image.tStateCounter;
  m.cpu.indexedAddress = image.indexedAddress;
  m.cpu.memptr = image.memptr;
  m.cpu.lastFlags = image.lastFlags;
  std::memcpy(m.cpu.memory.bytes, image.memory.data(), image.memory.size());
  // The speed and the host tick it was last paced by are the program's of the moment.
  const int32_t speed = m.state.speedSetting;
  const uint16_t lastTick = m.state.lastTick;
  m.state = image.state;
  m.state.lastTick = lastTick;
  m.video = image.video;
  m.keyboardRows = image.keyboardRows;
  m.keyboardReads = image.keyboardReads;
  m.textRowTrapEnabled = image.textRowTrapEnabled;
  m.clockBeforeReset_ = image.clockBeforeReset;
  m.programName_ = image.programName;
  m.programNameFromMachine_ = image.programNameFromMachine;
  m.saveName_ = image.saveName;
  m.tapeProblem = image.tapeProblem;
  m.romShortCuts = image.romShortCuts;
  std::memcpy(m.backBuffer.data(), image.picture.data(), image.picture.size());
  if (m.state.speedSetting != speed) {
    // The speed is the user's choice of the moment; the border shows it.
    m.state.speedSetting = speed;
    m.state.frameCounter = 0;
    m.fillPaper();
  }
}

RestoreOutcome restoreMachine(Zx81Machine& machine, const SnapshotFile& file, const TapeOpener& openTape) {
  RestoreOutcome outcome;
  SnapshotShape shape;
  if (!readSnapshotShape(file, shape, outcome.error)) return outcome;
  std::vector<std::string> fitted;
  for (const auto& d : machine.devices().all()) fitted.emplace_back(d->name());
  if (fitted != shape.devices) {
    outcome.error = "it is of a machine with " + deviceList(shape.devices) + "; this one has " +
                    deviceList(fitted) + ": fit the same add-ons";
    return outcome;
  }
  // Everything is read and checked before the machine changes.
  auto image = std::make_unique<MachineImage>();
  TapeImage tape;
  if (!SnapshotAccess::read(file, *image, tape, outcome.error)) return outcome;
  std::vector<const SnapshotSection*> deviceSections;
  for (const auto& d : machine.devices().all()) {
    const SnapshotSection* s = file.find(std::string(kDevicePrefix) + d->name());
    if (s == nullptr) {
      outcome.error = std::string("it has no section for the add-on ") + d->name();
      return outcome;
    }
    if (s->version == 0 || s->version > d->stateVersion()) {
      outcome.error = newerSection(*s, d->stateVersion());
      return outcome;
    }
    deviceSections.push_back(s);
  }
  if (image->takenWith208TStateLines) {
    // The machine goes on with the ZX81's 207 T-states a line. Emulated time counts the
    // lines ended so far at 207 now: the devices' clock and the deck's times move by one
    // T-state a line so that neither goes back.
    const uint64_t lines = image->state.scanLineCounter;
    image->clockBeforeReset += lines;
    tape.clock = tape.clock > lines ? tape.clock - lines : 0;
    tape.lastListen = tape.lastListen > lines ? tape.lastListen - lines : 0;
    outcome.warnings.push_back(
        "it was taken by an earlier zx81 with scan lines of 208 T-states: it goes on with the "
        "ZX81's 207, so frames come about 0.5 % more often than in the run it was taken from");
  }
  std::shared_ptr<const Tape> reopened;
  if (tape.present) {
    std::string why;
    reopened = openTape ? openTape(tape.name, why) : nullptr;
    if (!reopened) {
      outcome.warnings.push_back("the tape " + tape.name + " it had in the deck cannot be read (" +
                                 (why.empty() ? std::string("no way to open it") : why) +
                                 "): the deck is left empty");
    } else if (const auto& levels = reopened->levels();
               levels.size() != tape.levels ||
               (tape.index < levels.size() ? tape.offset >= levels[tape.index] : tape.offset != 0)) {
      tape.levels = ~uint64_t{0};  // put in at its start
      outcome.warnings.push_back("the tape " + tape.name +
                                 " is not the one it had in the deck: it is put in at its start");
    }
  }

  // The devices take their state one by one; one that refuses it puts back what the
  // others had.
  const auto& devices = machine.devices().all();
  std::vector<std::vector<uint8_t>> before(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) devices[i]->saveState(before[i]);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const SnapshotSection* s = deviceSections[i];
    if (!devices[i]->loadState(s->bytes.data(), s->bytes.size(), s->version)) {
      for (std::size_t j = 0; j < i; ++j) {
        devices[j]->loadState(before[j].data(), before[j].size(), devices[j]->stateVersion());
      }
      outcome.error = std::string("the add-on ") + devices[i]->name() + " cannot take its state from it";
      return outcome;
    }
  }

  machine.cpuMode = shape.cpuMode;
  machine.tvStandard = shape.tv;
  if (machine.ramKilobytes() != shape.ramKilobytes) machine.setRamSize(shape.ramKilobytes);
  SnapshotAccess::apply(machine, *image);
  if (!tape.present) {
    machine.tapeDeck.eject();
  } else if (!reopened) {
    machine.tapeDeck.eject();
  } else if (tape.levels == ~uint64_t{0}) {
    machine.tapeDeck.insert(reopened, tape.name);
  } else {
    SnapshotAccess::applyTape(machine.tapeDeck, reopened, tape);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace zx81
