#pragma once

// The GDB remote serial protocol on a loopback TCP port, one client at a time, with the
// Z80 described as the feature "mame.z80": twelve 16-bit registers af, bc, de, hl, af',
// bc', de', hl', ix, iy, sp, pc, little-endian. A client that connects stops the machine;
// it stands still (the window's title says "debugger") until the client continues or
// steps it, and runs on once the client has gone.

#include <memory>
#include <string>

#include "shell/Emulator.h"
#include "shell/control/Channel.h"
#include "shell/control/GdbPackets.h"
#include "shell/control/Transport.h"

namespace zx81 {

// The target description the client reads with qXfer:features:read:target.xml.
extern const char* const kGdbTargetXml;

class GdbChannel : public Channel {
 public:
  // Listening on 127.0.0.1:port; nullptr with the reason when it cannot.
  static std::unique_ptr<GdbChannel> listen(Emulator& emulator, MachineDriver& driver, uint16_t port,
                                            std::string& error);

  void addPollFds(std::vector<pollfd>& fds) const override;
  void service() override;
  const RunGoal* goal() const override { return running_ ? &goal_ : nullptr; }
  void stopped(RunStop stop) override;
  bool holdsMachine() const override { return client_.open() && !running_; }
  void drain() override { client_.drain(1000); }
  uint16_t port() const { return listener_.port(); }

  // One packet's payload in, the reply's payload out (nullopt: none now, a run began; or
  // the client is to be let go); for tests.
  std::optional<std::string> handlePacket(const std::string& packet);

 private:
  GdbChannel(Emulator& emulator, MachineDriver& driver) : emulator_(emulator), driver_(driver) {}
  void connect(int fd);
  void disconnect();
  void reply(const std::string& payload);
  void stopAndReport(const std::string& why);
  std::string stopReply(const std::string& why) const;
  std::string readRegisters() const;
  bool writeRegister(unsigned number, uint16_t value);
  uint16_t registerValue(unsigned number) const;
  std::optional<std::string> resume(const std::string& packet, bool step);
  std::string watchpoint(const std::string& packet, bool set);
  void showDebugger(bool on);

  Emulator& emulator_;
  MachineDriver& driver_;
  Listener listener_;
  ByteStream client_;
  GdbPacketReader reader_;
  bool noAck_ = false;
  bool running_ = false;
  bool letGo_ = false;
  bool titleShown_ = false;
  RunGoal goal_;
  std::string lastStop_ = "S05";
};

}  // namespace zx81
