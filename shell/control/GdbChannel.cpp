#include "shell/control/GdbChannel.h"

#include <unistd.h>

#include <cstdio>

namespace zx81 {

const char* const kGdbTargetXml =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "<architecture>z80</architecture>\n"
    "<feature name=\"mame.z80\">\n"
    "<reg name=\"af\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"bc\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"de\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"hl\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"af'\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"bc'\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"de'\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"hl'\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"ix\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"iy\" bitsize=\"16\" type=\"int\"/>\n"
    "<reg name=\"sp\" bitsize=\"16\" type=\"data_ptr\"/>\n"
    "<reg name=\"pc\" bitsize=\"16\" type=\"code_ptr\"/>\n"
    "</feature>\n"
    "</target>\n";

namespace {

constexpr unsigned kRegisterCount = 12;
constexpr unsigned kSpRegister = 10;
constexpr unsigned kPcRegister = 11;

std::string word(uint16_t v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  return toHex(std::string_view(bytes, 2));
}

// "ADDR,LENGTH" from the start of text; the rest (after ":" if any) in rest.
bool addressAndLength(std::string_view text, uint32_t& address, uint32_t& length, std::string_view* rest) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::size_t colon = text.find(':', comma);
  const auto a = hexNumber(text.substr(0, comma));
  const auto n = hexNumber(text.substr(comma + 1, colon == std::string_view::npos ? colon : colon - comma - 1));
  if (!a || !n || *a > 0xFFFF || *n > 0x10000 - *a) return false;
  address = *a;
  length = *n;
  if (rest != nullptr) {
    if (colon == std::string_view::npos) return false;
    *rest = text.substr(colon + 1);
  }
  return true;
}

}  // namespace

std::unique_ptr<GdbChannel> GdbChannel::listen(Emulator& emulator, MachineDriver& driver, uint16_t port,
                                               std::string& error) {
  std::unique_ptr<GdbChannel> channel(new GdbChannel(emulator, driver));
  if (!channel->listener_.listen(port, error)) return nullptr;
  return channel;
}

void GdbChannel::addPollFds(std::vector<pollfd>& fds) const {
  fds.push_back({listener_.fd(), POLLIN, 0});
  if (client_.open()) {
    fds.push_back({client_.inputFd(), static_cast<short>(POLLIN | (client_.wantsWrite() ? POLLOUT : 0)), 0});
  }
}

void GdbChannel::showDebugger(bool on) {
  if (titleShown_ == on) return;
  titleShown_ = on;
  if (emulator_.debugger().onModalLoop) emulator_.debugger().onModalLoop(on);
}

void GdbChannel::connect(int fd) {
  client_ = ByteStream(fd, fd, true);
  reader_ = GdbPacketReader();
  noAck_ = false;
  running_ = false;
  letGo_ = false;
  lastStop_ = "S05";
  showDebugger(true);  // the machine stands still for the client
}

void GdbChannel::disconnect() {
  client_.drain(200);
  client_.close();
  running_ = false;
  driver_.clearBreakpoints(breakowner::Gdb);
  driver_.clearWatches();
  showDebugger(false);
}

void GdbChannel::reply(const std::string& payload) { client_.send(gdbFrame(payload)); }

void GdbChannel::service() {
  for (int fd; (fd = listener_.accept()) >= 0;) {
    if (client_.open()) {
      ::close(fd);  // one client at a time
      continue;
    }
    connect(fd);
  }
  if (!client_.open()) return;
  std::string input;
  const bool open = client_.readAvailable(input);
  reader_.feed(input);
  std::string payload;
  for (GdbPacketReader::Event event; (event = reader_.next(payload)) != GdbPacketReader::Event::None;) {
    switch (event) {
      case GdbPacketReader::Event::Packet: {
        if (!noAck_) client_.send("+");
        const std::optional<std::string> answer = handlePacket(payload);
        if (answer) reply(*answer);
        if (letGo_) {
          disconnect();
          return;
        }
        break;
      }
      case GdbPacketReader::Event::Interrupt:
        if (running_) stopAndReport("T02");
        break;
      case GdbPacketReader::Event::BadChecksum:
        if (!noAck_) client_.send("-");  // asks for the packet again
        break;
      case GdbPacketReader::Event::Oversized:
        std::fprintf(stderr, "zx81: --gdb: a packet over %zu bytes; the client is let go\n", kMaxGdbPacket);
        disconnect();
        return;
      default: break;  // acknowledgements: every reply is sent once, whole
    }
  }
  if (!open || !client_.flush()) disconnect();
}

uint16_t GdbChannel::registerValue(unsigned number) const {
  const Z80Registers& r = emulator_.machine().cpu.regs;
  const uint16_t values[kRegisterCount] = {r.AF, r.BC, r.DE, r.HL, r.AF_, r.BC_, r.DE_, r.HL_, r.IX, r.IY, r.SP, r.PC};
  return values[number];
}

bool GdbChannel::writeRegister(unsigned number, uint16_t value) {
  Z80Registers& r = emulator_.machine().cpu.regs;
  uint16_t* places[kRegisterCount] = {&r.AF, &r.BC, &r.DE, &r.HL, &r.AF_, &r.BC_, &r.DE_, &r.HL_, &r.IX, &r.IY, &r.SP, &r.PC};
  if (number >= kRegisterCount) return false;
  *places[number] = value;
  return true;
}

std::string GdbChannel::readRegisters() const {
  std::string out;
  for (unsigned n = 0; n < kRegisterCount; ++n) out += word(registerValue(n));
  return out;
}

std::string GdbChannel::stopReply(const std::string& why) const {
  if (why[0] != 'T') return why;
  char registers[32];
  std::snprintf(registers, sizeof registers, "%02x:%s;%02x:%s;", kSpRegister, word(registerValue(kSpRegister)).c_str(),
                kPcRegister, word(registerValue(kPcRegister)).c_str());
  return why + registers;
}

void GdbChannel::stopAndReport(const std::string& why) {
  running_ = false;
  lastStop_ = stopReply(why);
  showDebugger(true);
  reply(lastStop_);
}

void GdbChannel::stopped(RunStop stop) {
  if (!running_) return;
  const uint16_t pc = emulator_.machine().cpu.regs.PC;
  if (stop == RunStop::Step && goal_.singleStep) {
    stopAndReport("T05");
  } else if (stop == RunStop::Breakpoint && driver_.hasBreakpoint(pc, breakowner::Gdb)) {
    stopAndReport("T05swbreak:;");
  } else if (stop == RunStop::Watch && goal_.watches) {
    char what[32];
    const uint8_t k = driver_.watchHit().kind;
    const char* kind = k == kReadWatch ? "rwatch" : k == kAccessWatch ? "awatch" : "watch";
    std::snprintf(what, sizeof what, "T05%s:%04x;", kind, driver_.watchAddress());
    stopAndReport(what);
  }
}

std::optional<std::string> GdbChannel::resume(const std::string& packet, bool step) {
  if (packet.size() > 1) {
    const auto address = hexNumber(std::string_view(packet).substr(1));
    if (!address || *address > 0xFFFF) return std::string("E01");
    emulator_.machine().cpu.regs.PC = static_cast<uint16_t>(*address);
  }
  goal_ = RunGoal{};
  goal_.singleStep = step;
  goal_.breakOwners = breakowner::Gdb;
  goal_.watches = driver_.anyWatch();
  running_ = true;
  showDebugger(false);
  return std::nullopt;
}

std::string GdbChannel::watchpoint(const std::string& packet, bool set) {
  // Zt,addr,kind: t 0 or 1 a breakpoint, 2 write, 3 read, 4 access.
  const std::string_view body = std::string_view(packet).substr(1);
  const std::size_t comma = body.find(',');
  if (comma == std::string_view::npos) return "E01";
  const auto type = hexNumber(body.substr(0, comma));
  uint32_t address = 0;
  uint32_t length = 0;
  if (!type || !addressAndLength(body.substr(comma + 1), address, length, nullptr)) return "E01";
  if (*type <= 1) {
    if (set) driver_.setBreakpoint(static_cast<uint16_t>(address), breakowner::Gdb);
    else driver_.clearBreakpoint(static_cast<uint16_t>(address), breakowner::Gdb);
    return "OK";
  }
  if (*type > 4) return "";
  const WriteWatch watch{static_cast<uint16_t>(address), static_cast<uint16_t>(std::max<uint32_t>(length, 1)),
                         static_cast<uint8_t>(*type)};
  if (set) {
    driver_.addWatch(watch);
  } else if (!driver_.removeWatch(watch)) {
    return "E01";
  }
  return "OK";
}

std::optional<std::string> GdbChannel::handlePacket(const std::string& packet) {
  if (packet.empty()) return std::string();
  Zx81Machine& machine = emulator_.machine();
  const std::string_view p(packet);
  if (running_) {
    // Only an interrupt (0x03) is heard while the machine runs; anything else waits.
    return std::nullopt;
  }
  switch (packet[0]) {
    case '?': return lastStop_ == "S05" ? stopReply("T05") : lastStop_;
    case 'g': return readRegisters();
    case 'G': {
      const auto bytes = fromHex(p.substr(1));
      if (!bytes || bytes->size() < kRegisterCount * 2) return std::string("E01");
      for (unsigned n = 0; n < kRegisterCount; ++n) {
        writeRegister(n, static_cast<uint16_t>(static_cast<uint8_t>((*bytes)[2 * n]) |
                                               static_cast<uint8_t>((*bytes)[2 * n + 1]) << 8));
      }
      return std::string("OK");
    }
    case 'p': {
      const auto n = hexNumber(p.substr(1));
      if (!n || *n >= kRegisterCount) return std::string("E01");
      return word(registerValue(*n));
    }
    case 'P': {
      const std::size_t eq = p.find('=');
      if (eq == std::string_view::npos) return std::string("E01");
      const auto n = hexNumber(p.substr(1, eq - 1));
      const auto bytes = fromHex(p.substr(eq + 1));
      if (!n || !bytes || bytes->size() != 2 || !writeRegister(*n, static_cast<uint16_t>(
                                                                        static_cast<uint8_t>((*bytes)[0]) |
                                                                        static_cast<uint8_t>((*bytes)[1]) << 8))) {
        return std::string("E01");
      }
      return std::string("OK");
    }
    case 'm': {
      uint32_t address = 0;
      uint32_t length = 0;
      if (!addressAndLength(p.substr(1), address, length, nullptr) || length > kMaxGdbPacket / 2 - 16) {
        return std::string("E01");
      }
      return toHex(std::string_view(reinterpret_cast<const char*>(machine.cpu.memory.bytes + address), length));
    }
    case 'M':
    case 'X': {
      uint32_t address = 0;
      uint32_t length = 0;
      std::string_view rest;
      if (!addressAndLength(p.substr(1), address, length, &rest)) return std::string("E01");
      std::optional<std::string> bytes = packet[0] == 'M' ? fromHex(rest) : std::optional<std::string>(rest);
      if (!bytes || bytes->size() != length) return std::string("E01");
      if (length > 0 && address < 0x2000) return std::string("E0e");  // the ROM takes no writes
      for (uint32_t k = 0; k < length; ++k) {
        machine.cpu.writeByte(static_cast<uint16_t>(address + k), static_cast<uint8_t>((*bytes)[k]));
      }
      return std::string("OK");
    }
    case 'c': return resume(packet, false);
    case 's': return resume(packet, true);
    case 'Z': return watchpoint(packet, true);
    case 'z': return watchpoint(packet, false);
    case 'k':
      letGo_ = true;
      return std::nullopt;
    case 'D':
      letGo_ = true;
      return std::string("OK");
    case 'H': return std::string("OK");
    case 'T': return std::string("OK");
    default: break;
  }
  if (p.starts_with("qSupported")) {
    return std::string("PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+");
  }
  if (p == "QStartNoAckMode") {
    client_.send(gdbFrame("OK"));  // acknowledged still, then no more
    noAck_ = true;
    return std::nullopt;
  }
  static constexpr std::string_view kTargetXmlRead = "qXfer:features:read:target.xml:";
  if (p.starts_with(kTargetXmlRead)) {
    uint32_t offset = 0;
    uint32_t length = 0;
    if (!addressAndLength(p.substr(kTargetXmlRead.size()), offset, length, nullptr)) return std::string("E01");
    const std::string_view xml(kGdbTargetXml);
    if (offset >= xml.size()) return std::string("l");
    const std::string_view part = xml.substr(offset, length);
    return std::string(offset + part.size() >= xml.size() ? "l" : "m") + std::string(part);
  }
  if (p.starts_with("qXfer:")) return std::string("E00");
  if (p == "qAttached") return std::string("1");
  if (p == "qC") return std::string("QC1");
  if (p == "qfThreadInfo") return std::string("m1");
  if (p == "qsThreadInfo") return std::string("l");
  return std::string();  // not supported
}

}  // namespace zx81
