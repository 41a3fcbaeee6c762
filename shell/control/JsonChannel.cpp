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
    // Nobody is left to read the answers: headless, nobody is left to drive the machine.
    if (!listener_ && endOnClose_) state_.quit = true;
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

namespace {

Json mcpError(const Json& id, int code, const std::string& message) {
  return Json::object()
      .set("jsonrpc", "2.0")
      .set("id", id)
      .set("error", Json::object().set("code", code).set("message", message));
}

Json toolList() {
  Json tools = Json::array();
  for (const CommandInfo& command : controlCommandList()) {
    Json properties = Json::object();
    Json required = Json::array();
    for (const CommandArgument& a : command.arguments) {
      Json schema = Json::object().set("type", a.type);
      if (std::string(a.type) == "array") schema.set("items", Json::object().set("type", "integer"));
      if (*a.description != '\0') schema.set("description", a.description);
      properties.set(a.name, std::move(schema));
      if (a.required && std::string(command.name) != "screenshot") required.push(a.name);
    }
    Json input = Json::object().set("type", "object").set("properties", std::move(properties));
    if (!required.asArray().empty()) input.set("required", std::move(required));
    std::string description = command.description;
    if (std::string(command.name) == "screenshot") {
      description += " Without a file, the PNG only comes back as image content.";
    }
    tools.push(Json::object().set("name", command.name).set("description", description).set("inputSchema", std::move(input)));
  }
  return tools;
}

}  // namespace

std::string JsonChannel::handleMcp(const Json& message) {
  const Json* idValue = message.find("id");
  const Json id = idValue != nullptr ? *idValue : Json();
  const Json* method = message.find("method");
  if (!message.isObject() || method == nullptr || !method->isString()) {
    return answerLine(mcpError(id, -32600, "a request must be a JSON-RPC 2.0 object with a method"));
  }
  if (idValue == nullptr) return {};  // a notification (initialized, cancelled): nothing to answer
  const std::string& name = method->asString();
  const Json* params = message.find("params");
  const auto result = [&](Json value) {
    return answerLine(Json::object().set("jsonrpc", "2.0").set("id", id).set("result", std::move(value)));
  };
  if (name == "initialize") {
    const Json* version = params != nullptr ? params->find("protocolVersion") : nullptr;
    return result(Json::object()
                      .set("protocolVersion", version != nullptr && version->isString() ? version->asString()
                                                                                          : std::string("2024-11-05"))
                      .set("capabilities", Json::object().set("tools", Json::object().set("listChanged", false)))
                      .set("serverInfo", Json::object().set("name", "zx81").set("version", ZX81_VERSION)));
  }
  if (name == "ping") return result(Json::object());
  if (name == "tools/list") return result(Json::object().set("tools", toolList()));
  if (name != "tools/call") return answerLine(mcpError(id, -32601, "unknown method \"" + name + "\""));
  const Json* tool = params != nullptr ? params->find("name") : nullptr;
  if (tool == nullptr || !tool->isString()) return answerLine(mcpError(id, -32602, "tools/call needs the tool's name"));
  const Json* arguments = params->find("arguments");
  if (arguments != nullptr && !arguments->isObject() && !arguments->isNull()) {
    return answerLine(mcpError(id, -32602, "the arguments must be an object"));
  }
  bool known = false;
  for (const CommandInfo& command : controlCommandList()) known |= tool->asString() == command.name;
  if (!known) return answerLine(mcpError(id, -32602, "unknown tool \"" + tool->asString() + "\""));
  Json request = Json::object().set("cmd", tool->asString());
  if (arguments != nullptr && arguments->isObject()) {
    for (const auto& [key, value] : arguments->members()) {
      if (key != "cmd" && key != "id") request.set(key, value);
    }
  }
  std::optional<Json> answer;
  if (tool->asString() == "screenshot" && request.find("file") == nullptr) {
    answer = Json::object().set("ok", true);
  } else {
    answer = commands_->start(request);
  }
  if (!answer) {
    mcpPendingId_ = id;
    mcpPendingTool_ = tool->asString();
    return {};
  }
  return result(mcpResult(*answer, tool->asString()));
}

Json JsonChannel::mcpResult(const Json& answer, const std::string& tool) {
  const Json* ok = answer.find("ok");
  const bool success = ok != nullptr && ok->isBool() && ok->asBool();
  Json content = Json::array();
  content.push(Json::object().set("type", "text").set("text", answer.dump()));
  if (success && tool == "screenshot") {
    std::vector<uint8_t> png;
    std::string error;
    if (screenshotPng(emulator_, png, error)) {
      content.push(Json::object().set("type", "image").set("data", base64(png)).set("mimeType", "image/png"));
    }
  }
  return Json::object().set("content", std::move(content)).set("isError", !success);
}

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
