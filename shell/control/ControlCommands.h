#pragma once

// The control channel's commands, one JSON object in and one out: {"cmd":"NAME", ...}
// answered by {"ok":true, ...} or {"ok":false,"error":"why"}. The same set serves JSON
// lines and the MCP tools. Commands that run the machine (run, continue, step-over) are
// answered once their run has ended.

#include <optional>
#include <string>
#include <vector>

#include "shell/Emulator.h"
#include "shell/control/Json.h"
#include "shell/control/MachineDriver.h"

namespace zx81 {

// What the channels share: whether the machine stands still between commands, and a quit.
struct ControlState {
  bool held = false;
  bool quit = false;
};

// One argument of a command, for the MCP tool's input schema.
struct CommandArgument {
  const char* name;
  const char* type;  // a JSON schema type: integer, number, string, array
  bool required;
  const char* description;
};

struct CommandInfo {
  const char* name;
  const char* description;
  std::vector<CommandArgument> arguments;
};

// Every command, in the order the README lists them.
const std::vector<CommandInfo>& controlCommandList();

// Why a file named by a channel may not be used, or empty: it must be a relative path that
// stays inside directory (empty: the current directory), through no symbolic link.
std::string confinedPathProblem(const std::string& path, const std::string& directory);

class ControlCommands {
 public:
  ControlCommands(Emulator& emulator, MachineDriver& driver, ControlState& state)
      : emulator_(emulator), driver_(driver), state_(state) {}

  // The answer, or nullopt when the command runs the machine: then pendingGoal() says
  // how, and finish() gives the answer once the run has stopped there.
  std::optional<Json> start(const Json& request);
  const RunGoal* pendingGoal() const { return pending_ ? &pending_->goal : nullptr; }
  std::optional<Json> finish(RunStop stop);

 private:
  enum class RunKind : uint8_t { Run, Continue, StepOver };
  struct Pending {
    RunKind kind;
    RunGoal goal;
    Json id;  // the request's "id", given back in the answer
  };

  Json dispatch(const std::string& name, const Json& request);
  std::optional<Json> startRun(RunKind kind, const Json& request);
  Json registers() const;
  Json setRegisters(const Json& request);
  Json peek(const Json& request);
  Json poke(const Json& request);
  Json screenshot(const Json& request);
  Json load(const Json& request);
  Json snapshotSave(const Json& request);
  Json snapshotLoad(const Json& request);
  Json disassemble(const Json& request);
  Json breakpoint(const Json& request, bool set);
  Json step();
  // The file argument checked for confinement; empty with error set when refused.
  std::string fileArgument(const Json& request, const char* extension, std::string& error) const;

  Emulator& emulator_;
  MachineDriver& driver_;
  ControlState& state_;
  std::optional<Pending> pending_;
};

// The picture as a PNG file's bytes, for the MCP screenshot's image content.
bool screenshotPng(Emulator& emulator, std::vector<uint8_t>& png, std::string& error);

}  // namespace zx81
