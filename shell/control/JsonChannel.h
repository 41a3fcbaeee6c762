#pragma once

// JSON lines on standard input and output or on a loopback TCP port (one client at a
// time, which may have to send a token first), and the same commands as MCP tools
// (JSON-RPC 2.0 lines on standard input and output).

#include <memory>
#include <string>

#include "shell/control/Channel.h"
#include "shell/control/ControlCommands.h"
#include "shell/control/LineSplitter.h"
#include "shell/control/Transport.h"

namespace zx81 {

class JsonChannel : public Channel {
 public:
  enum class Flavour { Lines, Mcp };
  // On standard input and output. endOnClose: the emulator ends once input has ended and
  // the last command has been answered.
  static std::unique_ptr<JsonChannel> onStdio(Emulator& emulator, MachineDriver& driver, ControlState& state,
                                              Flavour flavour, bool endOnClose);
  // Listening on 127.0.0.1:port; nullptr with the reason when it cannot.
  static std::unique_ptr<JsonChannel> onTcp(Emulator& emulator, MachineDriver& driver, ControlState& state,
                                            uint16_t port, std::string token, std::string& error);

  void addPollFds(std::vector<pollfd>& fds) const override;
  void service() override;
  const RunGoal* goal() const override { return commands_ ? commands_->pendingGoal() : nullptr; }
  void stopped(RunStop stop) override;
  void drain() override { client_.drain(2000); }
  uint16_t port() const { return listener_ ? listener_->port() : 0; }

  // One message in, the answer (if any is due now) as a line out; for tests.
  std::string handleLine(const std::string& line);

 private:
  JsonChannel(Emulator& emulator, MachineDriver& driver, ControlState& state, Flavour flavour)
      : emulator_(emulator), driver_(driver), state_(state), flavour_(flavour) {}
  void startSession();
  void endSession();
  std::string answerLine(const Json& answer);
  std::string handleMcp(const Json& message);
  Json mcpResult(const Json& answer, const std::string& tool);

  Emulator& emulator_;
  MachineDriver& driver_;
  ControlState& state_;
  Flavour flavour_;
  std::unique_ptr<Listener> listener_;
  std::string token_;
  bool authorised_ = true;
  bool endOnClose_ = false;
  bool inputEnded_ = false;
  ByteStream client_;
  LineSplitter lines_;
  std::unique_ptr<ControlCommands> commands_;
  Json mcpPendingId_;
  std::string mcpPendingTool_;
};

std::string base64(const std::vector<uint8_t>& bytes);

}  // namespace zx81
