#include "shell/control/ControlCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "debugger/Disassembler.h"
#include "host/PngWriter.h"
#include "host/SafeFiles.h"
#include "machine/ProgramPaths.h"
#include "machine/SnapshotFormat.h"
#include "machine/tape/formats/TapeFiles.h"
#include "shell/Autoload.h"
#include "shell/SnapshotFiles.h"
#include "shell/ScreenText.h"

namespace zx81 {

namespace {

// A run of S seconds is refused past this: a day of emulated time.
constexpr double kLongestRunSeconds = 86400;
// A step over a CALL that never returns ends after this long.
constexpr double kStepOverSeconds = 10;

Json refusal(const std::string& why) { return Json::object().set("ok", false).set("error", why); }
Json success() { return Json::object().set("ok", true); }

// A whole number given as a JSON number or as text ("0x4000", "16384").
std::optional<int64_t> integerArgument(const Json& request, const char* name, int64_t min, int64_t max,
                                       std::string& error) {
  const Json* value = request.find(name);
  if (value == nullptr) {
    error = std::string("\"") + name + "\" is missing";
    return std::nullopt;
  }
  std::optional<int64_t> n;
  if (value->isString()) {
    const std::string& text = value->asString();
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (!text.empty() && end != nullptr && *end == '\0' && parsed >= min && parsed <= max) n = parsed;
  } else {
    n = jsonInteger(value, min, max);
  }
  if (!n) {
    error = std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) + " to " +
            std::to_string(max);
  }
  return n;
}

std::optional<double> secondsArgument(const Json& request, double fallback, std::string& error) {
  const Json* value = request.find("seconds");
  if (value == nullptr) {
    if (fallback > 0) return fallback;
    error = "\"seconds\" is missing";
    return std::nullopt;
  }
  if (!value->isNumber() || !(value->asNumber() > 0) || value->asNumber() > kLongestRunSeconds) {
    error = "\"seconds\" must be a number of emulated seconds above 0 and at most 86400";
    return std::nullopt;
  }
  return value->asNumber();
}

uint64_t linesFor(double seconds) {
  return static_cast<uint64_t>(std::max(1.0, std::ceil(seconds * kExactScanLinesPerSecond)));
}

}  // namespace

const std::vector<CommandInfo>& controlCommandList() {
  static const std::vector<CommandInfo> list = {
      {"run", "Run the machine for this many emulated seconds, then answer.",
       {{"seconds", "number", true, "emulated seconds, above 0"}}},
      {"pause", "Make the machine stand still between commands.", {}},
      {"resume", "Let the machine run on between commands.", {}},
      {"type", "Queue keys to type, in --type's syntax (\\n is NEWLINE, {shift+a}, {wait N}); run lets them be typed.",
       {{"keys", "string", true, "the keys, e.g. p2+2\\n"}}},
      {"screen", "The picture read as 24 lines of 32 ZX81 characters (inverse letters in lower case).", {}},
      {"screenshot", "Write the picture to a PNG file inside the start directory.",
       {{"file", "string", true, "a relative path ending in .png"}}},
      {"peek", "Read bytes of memory.",
       {{"address", "integer", true, "0 to 65535"}, {"length", "integer", false, "1 to 65536 (default 1)"}}},
      {"poke", "Write bytes to memory from 0x2000 up (the ROM takes no writes).",
       {{"address", "integer", true, "8192 to 65535"}, {"bytes", "array", true, "the bytes, 0 to 255 each"}}},
      {"regs", "The processor's registers and the T-states since start-up.", {}},
      {"set-regs", "Set registers: any of pc sp af bc de hl ix iy af2 bc2 de2 hl2 i r im iff1 iff2.",
       {{"pc", "integer", false, "program counter"}, {"sp", "integer", false, "stack pointer"},
        {"af", "integer", false, ""}, {"bc", "integer", false, ""}, {"de", "integer", false, ""},
        {"hl", "integer", false, ""}, {"ix", "integer", false, ""}, {"iy", "integer", false, ""},
        {"af2", "integer", false, "AF'"}, {"bc2", "integer", false, "BC'"}, {"de2", "integer", false, "DE'"},
        {"hl2", "integer", false, "HL'"}, {"i", "integer", false, ""}, {"r", "integer", false, ""},
        {"im", "integer", false, "0, 1 or 2"}, {"iff1", "integer", false, "0 or 1"},
        {"iff2", "integer", false, "0 or 1"}}},
      {"break", "Set a breakpoint: continue stops before the instruction there.",
       {{"address", "integer", true, "0 to 65535"}}},
      {"unbreak", "Remove a breakpoint.", {{"address", "integer", true, "0 to 65535"}}},
      {"breaks", "The breakpoints set.", {}},
      {"continue", "Run until a breakpoint or for at most this many emulated seconds.",
       {{"seconds", "number", true, "emulated seconds, above 0"}}},
      {"step", "Run one instruction.", {}},
      {"step-over", "Run one instruction, a CALL or RST with all it calls (as the debugger's F7).",
       {{"seconds", "number", false, "at most this long (default 10)"}}},
      {"load", "Load a program, tape, snapshot or listing as a file dropped on the window.",
       {{"file", "string", true, "a relative path inside the start directory"}}},
      {"reset", "Reset the machine (as F1).", {}},
      {"snapshot-save", "Write the whole machine to a snapshot file inside the start directory.",
       {{"file", "string", true, "a relative path"}}},
      {"snapshot-load", "Restore the machine from a snapshot file inside the start directory.",
       {{"file", "string", true, "a relative path"}}},
      {"disassemble", "The debugger's listing of instructions from an address.",
       {{"address", "integer", true, "0 to 65535"}, {"count", "integer", false, "1 to 1000 (default 1)"}}},
      {"quit", "End the emulator, through its usual exit sequence.", {}},
  };
  return list;
}

std::string confinedPathProblem(const std::string& path, const std::string& directory) {
  if (path.empty()) return "\"file\" names no file";
  if (path.find('\0') != std::string::npos) return "a file name cannot hold the character 0";
  if (!isContainedPath(path)) {
    return "\"" + path + "\" must be a relative path that stays inside the start directory (no \"..\")";
  }
  // Every component up to the last, and the last when it is there, must be no link.
  std::string prefix = directory.empty() ? std::string() : directory + "/";
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string part = path.substr(0, slash);
    struct stat status {};
    if (lstat((prefix + part).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      return "\"" + path + "\" goes through the symbolic link \"" + part + "\"";
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  return {};
}

bool screenshotPng(Emulator& emulator, std::vector<uint8_t>& png, std::string& error) {
  return encodePng(emulator.host().frameMemory, png, error);
}

std::string ControlCommands::fileArgument(const Json& request, const char* extension, std::string& error) const {
  const Json* file = request.find("file");
  if (file == nullptr || !file->isString()) {
    error = "\"file\" must be the name of a file";
    return {};
  }
  const std::string& path = file->asString();
  error = confinedPathProblem(path, emulator_.machine().programDirectory);
  if (!error.empty()) return {};
  if (extension != nullptr) {
    const std::string ending = lowerExtension(path);
    if (ending != extension) {
      error = "\"" + path + "\" must end in ." + extension;
      return {};
    }
  }
  const std::string& directory = emulator_.machine().programDirectory;
  return directory.empty() ? path : directory + "/" + path;
}

std::optional<Json> ControlCommands::start(const Json& request) {
  if (!request.isObject()) return refusal("a request must be a JSON object");
  const Json* cmd = request.find("cmd");
  if (cmd == nullptr || !cmd->isString()) return refusal("\"cmd\" must name a command");
  const std::string& name = cmd->asString();
  if (pending_) return refusal("\"" + name + "\" came while a run was still going on");
  std::optional<Json> answer;
  if (name == "run") answer = startRun(RunKind::Run, request);
  else if (name == "continue") answer = startRun(RunKind::Continue, request);
  else if (name == "step-over") answer = startRun(RunKind::StepOver, request);
  else answer = dispatch(name, request);
  if (answer) {
    if (const Json* id = request.find("id")) answer->set("id", *id);
  } else {
    if (const Json* id = request.find("id")) pending_->id = *id;
  }
  return answer;
}

std::optional<Json> ControlCommands::startRun(RunKind kind, const Json& request) {
  std::string error;
  const auto seconds = secondsArgument(request, kind == RunKind::StepOver ? kStepOverSeconds : 0, error);
  if (!seconds) return refusal(error);
  Pending p{kind, {}, {}};
  p.goal.untilLine = driver_.lines() + linesFor(*seconds);
  if (kind != RunKind::Run) p.goal.breakOwners = breakowner::Json;
  if (kind == RunKind::StepOver) p.goal.stepOverSp = emulator_.machine().cpu.regs.SP;
  pending_ = std::move(p);
  return std::nullopt;
}

std::optional<Json> ControlCommands::finish(RunStop stop) {
  if (!pending_) return std::nullopt;
  // Another channel's run may have stopped for its own reasons: only this one's count.
  const RunGoal& goal = pending_->goal;
  const Z80Registers& regs = emulator_.machine().cpu.regs;
  const char* why = nullptr;
  if (stop == RunStop::Step && goal.stepOverSp && regs.SP == *goal.stepOverSp) {
    why = "step";
  } else if (stop == RunStop::Breakpoint && driver_.hasBreakpoint(regs.PC, goal.breakOwners)) {
    why = "breakpoint";
  } else if (driver_.lines() >= goal.untilLine) {
    why = "time";
  }
  if (why == nullptr) return std::nullopt;
  Json answer = success();
  if (pending_->kind != RunKind::Run) {
    answer.set("stopped", why);
    answer.set("pc", regs.PC);
  }
  if (!pending_->id.isNull()) answer.set("id", pending_->id);
  pending_.reset();
  return answer;
}

Json ControlCommands::dispatch(const std::string& name, const Json& request) {
  Zx81Machine& machine = emulator_.machine();
  if (name == "pause") {
    state_.held = true;
    return success();
  }
  if (name == "resume") {
    state_.held = false;
    return success();
  }
  if (name == "type") {
    const Json* keys = request.find("keys");
    if (keys == nullptr || !keys->isString()) return refusal("\"keys\" must be text in --type's syntax");
    KeyScriptParse parsed = parseKeyScript(keys->asString());
    if (!parsed.error.empty()) return refusal("\"keys\": " + parsed.error);
    driver_.type(parsed.strokes);
    return success();
  }
  if (name == "screen") {
    Json lines = Json::array();
    for (std::string& line : readScreenText(emulator_.host().frameMemory,
                                            machine.cpu.memory.bytes + kRomCharacterSet,
                                            static_cast<uint8_t>(machine.state.inkColour))) {
      lines.push(std::move(line));
    }
    return success().set("text", std::move(lines));
  }
  if (name == "screenshot") return screenshot(request);
  if (name == "peek") return peek(request);
  if (name == "poke") return poke(request);
  if (name == "regs") return registers();
  if (name == "set-regs") return setRegisters(request);
  if (name == "break") return breakpoint(request, true);
  if (name == "unbreak") return breakpoint(request, false);
  if (name == "breaks") {
    Json list = Json::array();
    for (const uint16_t a : driver_.breakpoints(breakowner::Json)) list.push(a);
    return success().set("addresses", std::move(list));
  }
  if (name == "step") return step();
  if (name == "load") return load(request);
  if (name == "reset") {
    machine.resetMachine();
    machine.rebuildKeyboardRows();
    emulator_.debugger().selectRunMode(RunMode::Normal);
    return success();
  }
  if (name == "snapshot-save") return snapshotSave(request);
  if (name == "snapshot-load") return snapshotLoad(request);
  if (name == "disassemble") return disassemble(request);
  if (name == "quit") {
    state_.quit = true;
    return success();
  }
  return refusal("unknown command \"" + name + "\"");
}

Json ControlCommands::registers() const {
  const Zx81Machine& machine = emulator_.machine();
  const Z80Registers& r = machine.cpu.regs;
  return success()
      .set("pc", r.PC)
      .set("sp", r.SP)
      .set("af", r.AF)
      .set("bc", r.BC)
      .set("de", r.DE)
      .set("hl", r.HL)
      .set("ix", r.IX)
      .set("iy", r.IY)
      .set("af2", r.AF_)
      .set("bc2", r.BC_)
      .set("de2", r.DE_)
      .set("hl2", r.HL_)
      .set("i", r.I)
      .set("r", r.R())
      .set("im", r.interruptMode)
      .set("iff1", r.IFF1)
      .set("iff2", r.IFF2)
      .set("tstates", static_cast<unsigned long long>(machine.deviceClock()));
}

Json ControlCommands::setRegisters(const Json& request) {
  Z80Registers r = emulator_.machine().cpu.regs;
  struct Field {
    const char* name;
    int64_t max;
    void (*apply)(Z80Registers&, uint16_t);
  };
  static const Field fields[] = {
      {"pc", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.PC = v; }},
      {"sp", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.SP = v; }},
      {"af", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.AF = v; }},
      {"bc", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.BC = v; }},
      {"de", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.DE = v; }},
      {"hl", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.HL = v; }},
      {"ix", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.IX = v; }},
      {"iy", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.IY = v; }},
      {"af2", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.AF_ = v; }},
      {"bc2", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.BC_ = v; }},
      {"de2", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.DE_ = v; }},
      {"hl2", 0xFFFF, [](Z80Registers& x, uint16_t v) { x.HL_ = v; }},
      {"i", 0xFF, [](Z80Registers& x, uint16_t v) { x.I = static_cast<uint8_t>(v); }},
      {"r", 0xFF,
       [](Z80Registers& x, uint16_t v) {
         x.refreshCounter = static_cast<uint8_t>(v & 0x7F);
         x.refreshBit7 = static_cast<uint8_t>(v & 0x80);
       }},
      {"im", 2, [](Z80Registers& x, uint16_t v) { x.interruptMode = static_cast<uint8_t>(v); }},
      {"iff1", 1, [](Z80Registers& x, uint16_t v) { x.IFF1 = static_cast<uint8_t>(v); }},
      {"iff2", 1, [](Z80Registers& x, uint16_t v) { x.IFF2 = static_cast<uint8_t>(v); }},
  };
  int given = 0;
  for (const auto& [name, value] : request.members()) {
    if (name == "cmd" || name == "id") continue;
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (name == f.name) field = &f;
    }
    if (field == nullptr) return refusal("\"" + name + "\" is not a register set-regs can set");
    std::string error;
    Json boolean = value.isBool() ? Json(value.asBool() ? 1 : 0) : value;
    Json one = Json::object().set(name, boolean);
    const auto n = integerArgument(one, name.c_str(), 0, field->max, error);
    if (!n) return refusal(error);  // nothing is set unless every field is right
    field->apply(r, static_cast<uint16_t>(*n));
    ++given;
  }
  if (given == 0) return refusal("name at least one register to set");
  emulator_.machine().cpu.regs = r;
  return registers();
}

Json ControlCommands::peek(const Json& request) {
  std::string error;
  const auto address = integerArgument(request, "address", 0, 0xFFFF, error);
  if (!address) return refusal(error);
  int64_t length = 1;
  if (request.find("length") != nullptr) {
    const auto n = integerArgument(request, "length", 1, 0x10000 - *address, error);
    if (!n) return refusal(error);
    length = *n;
  }
  Json bytes = Json::array();
  const auto& memory = emulator_.machine().cpu.memory.bytes;
  for (int64_t k = 0; k < length; ++k) bytes.push(memory[*address + k]);
  return success().set("bytes", std::move(bytes));
}

Json ControlCommands::poke(const Json& request) {
  std::string error;
  const auto address = integerArgument(request, "address", 0, 0xFFFF, error);
  if (!address) return refusal(error);
  const Json* bytes = request.find("bytes");
  if (bytes == nullptr || !bytes->isArray() || bytes->asArray().empty()) {
    return refusal("\"bytes\" must be a list of the bytes to write");
  }
  const auto& list = bytes->asArray();
  if (*address + static_cast<int64_t>(list.size()) > 0x10000) return refusal("the bytes run past 0xFFFF");
  if (*address < 0x2000) {
    return refusal("the ROM at 0x0000-0x1FFF takes no writes, and neither does it here");
  }
  std::vector<uint8_t> values;
  for (const Json& b : list) {
    const auto v = jsonInteger(&b, 0, 255);
    if (!v) return refusal("\"bytes\" must hold whole numbers from 0 to 255");
    values.push_back(static_cast<uint8_t>(*v));
  }
  auto& cpu = emulator_.machine().cpu;
  for (std::size_t k = 0; k < values.size(); ++k) cpu.writeByte(static_cast<uint16_t>(*address + k), values[k]);
  return success();
}

Json ControlCommands::screenshot(const Json& request) {
  std::string error;
  const std::string path = fileArgument(request, "png", error);
  if (path.empty()) return refusal(error);
  std::vector<uint8_t> png;
  if (!screenshotPng(emulator_, png, error)) return refusal(error);
  const FileOutcome written =
      replaceRegularFile(FileLocation::inside(emulator_.machine().programDirectory, request.find("file")->asString()),
                         png.data(), png.size());
  if (!written.ok) return refusal("cannot write " + path + ": " + written.reason);
  return success();
}

Json ControlCommands::load(const Json& request) {
  std::string error;
  const std::string path = fileArgument(request, nullptr, error);
  if (path.empty()) return refusal(error);
  if (isSnapshotPath(path)) return snapshotLoad(request);
  if (const std::string problem = droppedFileProblem(path); !problem.empty()) return refusal(problem);
  emulator_.loadDroppedProgram(path);
  return success();
}

Json ControlCommands::snapshotSave(const Json& request) {
  std::string error;
  const std::string path = fileArgument(request, nullptr, error);
  if (path.empty()) return refusal(error);
  const std::vector<uint8_t> bytes = emulator_.takeSnapshot(true);
  const FileOutcome written =
      replaceRegularFile(FileLocation::inside(emulator_.machine().programDirectory, request.find("file")->asString()),
                         bytes.data(), bytes.size());
  if (!written.ok) return refusal("cannot write " + path + ": " + written.reason);
  return success();
}

Json ControlCommands::snapshotLoad(const Json& request) {
  std::string error;
  const std::string path = fileArgument(request, nullptr, error);
  if (path.empty()) return refusal(error);
  SnapshotFile file;
  if (!readSnapshotFile(path, file, error) || !emulator_.restoreSnapshot(file, error)) return refusal(error);
  return success();
}

Json ControlCommands::disassemble(const Json& request) {
  std::string error;
  const auto address = integerArgument(request, "address", 0, 0xFFFF, error);
  if (!address) return refusal(error);
  int64_t count = 1;
  if (request.find("count") != nullptr) {
    const auto n = integerArgument(request, "count", 1, 1000, error);
    if (!n) return refusal(error);
    count = *n;
  }
  const Zx81Machine& machine = emulator_.machine();
  Json lines = Json::array();
  auto at = static_cast<uint16_t>(*address);
  for (int64_t k = 0; k < count; ++k) {
    const DisassembledText d = disassembleToText(machine.cpu.memory, at, machine.cpuMode);
    Json bytes = Json::array();
    for (unsigned b = 0; b < d.length; ++b) bytes.push(machine.cpu.memory.bytes[(at + b) & 0xFFFF]);
    lines.push(Json::object().set("address", at).set("bytes", std::move(bytes)).set("text", d.text));
    at = d.nextAddress;
  }
  return success().set("lines", std::move(lines));
}

Json ControlCommands::breakpoint(const Json& request, bool set) {
  std::string error;
  const auto address = integerArgument(request, "address", 0, 0xFFFF, error);
  if (!address) return refusal(error);
  const auto a = static_cast<uint16_t>(*address);
  if (set) {
    driver_.setBreakpoint(a, breakowner::Json);
  } else {
    if (!driver_.hasBreakpoint(a, breakowner::Json)) return refusal("no breakpoint is set there");
    driver_.clearBreakpoint(a, breakowner::Json);
  }
  return success();
}

Json ControlCommands::step() {
  RunGoal goal;
  goal.singleStep = true;
  driver_.run(goal);
  return success().set("pc", emulator_.machine().cpu.regs.PC);
}

}  // namespace zx81
