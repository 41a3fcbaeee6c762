#include "shell/control/JsonChannel.h"

#include <unistd.h>

#include <cstdio>

namespace zx81 {

std::unique_ptr<JsonChannel> JsonChannel::onStdio(Emulator& emulator, MachineDriver& driver, ControlState& state,
                                                  Flavour flavour, bool endOnClose) {
  std::unique_ptr<JsonChannel> channel(new JsonChannel(emulator, driver, state, flavour));
  channel->endOnClose_ = endOnClose;
  channel->client_ = ByteStream(STDIN_FILENO, STDOUT_FILENO, false);
  channel->startSession();
  return channel;
}

std::unique_ptr<JsonChannel> JsonChannel::onTcp(Emulator& emulator, MachineDriver& driver, ControlState& state,
                                                uint16_t port, std::string token, std::string& error) {
  std::unique_ptr<JsonChannel> channel(new JsonChannel(emulator, driver, state, Flavour::Lines));
  channel->listener_ = std::make_unique<Listener>();
  if (!channel->listener_->listen(port, error)) return nullptr;
  channel->token_ = std::move(token);
  return channel;
}

void JsonChannel::startSession() {
  lines_ = LineSplitter();
  commands_ = std::make_unique<ControlCommands>(emulator_, driver_, state_);
  authorised_ = token_.empty();
}

void JsonChannel::endSession() {
  client_.close();
  commands_.reset();  // a run it was waiting for is no longer anybody's
}

void JsonChannel::addPollFds(std::vector<pollfd>& fds) const {
  if (listener_) fds.push_back({listener_->fd(), POLLIN, 0});
  if (client_.open() && !inputEnded_ && goal() == nullptr) fds.push_back({client_.inputFd(), POLLIN, 0});
  if (client_.wantsWrite()) fds.push_back({client_.outputFd(), POLLOUT, 0});
}

void JsonChannel::service() {
  if (listener_) {
    for (int fd; (fd = listener_->accept()) >= 0;) {
      if (client_.open()) {
        // One client at a time: the next is told so and let go.
        static constexpr char kBusy[] = "{\"ok\":false,\"error\":\"another client is connected\"}\n";
        [[maybe_unused]] const ssize_t ignored = ::write(fd, kBusy, sizeof kBusy - 1);
        ::close(fd);
        continue;
      }
      client_ = ByteStream(fd, fd, true);
      startSession();
    }
  }
  if (!client_.open()) return;
  // Requests are answered in order: while a run goes on the next wait, unread.
  bool open = true;
  if (!inputEnded_ && goal() == nullptr && !lines_.ready()) {
    std::string input;
    open = client_.readAvailable(input);
    lines_.feed(input);
  }
  std::string line;
  while (goal() == nullptr && !state_.quit) {
    const LineSplitter::Next next = lines_.next(line);
    if (next == LineSplitter::Next::None) break;
    if (next == LineSplitter::Next::Oversized) {
      client_.send(answerLine(Json::object().set("ok", false).set(
          "error", "a line longer than " + std::to_string(kMaxControlLine) + " bytes was dropped")));
      continue;
    }
    if (!authorised_) {
      if (line != token_) {
        client_.send(answerLine(Json::object().set("ok", false).set("error", "wrong token")));
        client_.drain(200);
        endSession();
        return;
      }
      authorised_ = true;
      client_.send(answerLine(Json::object().set("ok", true)));
      continue;
    }
    client_.send(handleLine(line));
  }
  if (!open) {
    if (listener_) {
      endSession();
      return;
    }
    inputEnded_ = true;
  }
  if (!client_.flush()) {
    endSession();
    return;
  }
  if (inputEnded_ && endOnClose_ && goal() == nullptr && !lines_.ready()) state_.quit = true;
}

std::string JsonChannel::answerLine(const Json& answer) { return answer.dump() + "\n"; }

std::string JsonChannel::handleLine(const std::string& line) {
  if (line.find_first_not_of(" \t") == std::string::npos) return {};
  std::string error;
  const std::optional<Json> message = parseJson(line, error);
  if (flavour_ == Flavour::Mcp) {
    if (!message) {
      return answerLine(Json::object()
                            .set("jsonrpc", "2.0")
                            .set("id", nullptr)
                            .set("error", Json::object().set("code", -32700).set("message", "not JSON: " + error)));
    }
    return handleMcp(*message);
  }
  if (!message) return answerLine(Json::object().set("ok", false).set("error", "not JSON: " + error));
  const std::optional<Json> answer = commands_->start(*message);
  return answer ? answerLine(*answer) : std::string();
}

void JsonChannel::stopped(RunStop stop) {
  if (!commands_) return;
  const std::optional<Json> answer = commands_->finish(stop);
  if (!answer) return;
  if (flavour_ == Flavour::Mcp) {
    client_.send(answerLine(
        Json::object().set("jsonrpc", "2.0").set("id", mcpPendingId_).set("result", mcpResult(*answer, mcpPendingTool_))));
  } else {
    client_.send(answerLine(*answer));
  }
}

std::string JsonChannel::handleMcp(const Json&) { return {}; }
Json JsonChannel::mcpResult(const Json& answer, const std::string&) { return answer; }

std::string base64(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
  }
  return out;
}

}  // namespace zx81
