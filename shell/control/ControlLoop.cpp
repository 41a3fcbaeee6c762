#include "shell/control/ControlLoop.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>

#include "shell/control/GdbChannel.h"
#include "shell/control/JsonChannel.h"
#include "shell/control/Transport.h"

namespace zx81 {

ControlLoop::ControlLoop(Emulator& emulator, const ControlOptions& options, bool headless)
    : emulator_(emulator), options_(options), headless_(headless), driver_(emulator) {
  state_.held = headless;
}

bool ControlLoop::openChannels() {
  if (options_.mcp) {
    channels_.push_back(JsonChannel::onStdio(emulator_, driver_, state_, JsonChannel::Flavour::Mcp, headless_));
  }
  if (options_.control == "stdio") {
    channels_.push_back(JsonChannel::onStdio(emulator_, driver_, state_, JsonChannel::Flavour::Lines, headless_));
  } else if (!options_.control.empty()) {
    uint16_t port = 0;
    std::string error;
    std::unique_ptr<JsonChannel> channel;
    if (parseLoopbackAddress(options_.control, port, error)) {
      channel = JsonChannel::onTcp(emulator_, driver_, state_, port, options_.token, error);
    }
    if (!channel) {
      std::fprintf(stderr, "zx81: --control: %s\n", error.c_str());
      return false;
    }
    std::fprintf(stderr, "zx81: control channel listening on 127.0.0.1:%u\n", channel->port());
    channels_.push_back(std::move(channel));
  }
  if (!options_.gdb.empty()) {
    uint16_t port = 0;
    std::string error;
    std::unique_ptr<GdbChannel> channel;
    if (parseLoopbackAddress(options_.gdb, port, error)) channel = GdbChannel::listen(emulator_, driver_, port, error);
    if (!channel) {
      std::fprintf(stderr, "zx81: --gdb: %s\n", error.c_str());
      return false;
    }
    std::fprintf(stderr, "zx81: GDB remote protocol listening on 127.0.0.1:%u\n", channel->port());
    channels_.push_back(std::move(channel));
  }
  return true;
}

int ControlLoop::run() {
  if (!openChannels()) return 1;
  int code = 0;
  try {
    emulator_.startUp();
    for (;;) step();
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  for (auto& channel : channels_) channel->drain();
  return emulator_.exitSequence(code);
}

bool ControlLoop::machineHeld() const {
  if (state_.held) return true;
  return std::any_of(channels_.begin(), channels_.end(), [](const auto& c) { return c->holdsMachine(); });
}

void ControlLoop::waitForChannels(int milliseconds) {
  std::vector<pollfd> fds;
  for (const auto& channel : channels_) channel->addPollFds(fds);
  if (!fds.empty()) ::poll(fds.data(), fds.size(), milliseconds);
}

void ControlLoop::step() {
  for (auto& channel : channels_) channel->service();
  if (state_.quit) throw ProgramExit{0};
  RunGoal goal;
  bool waited = false;
  for (const auto& channel : channels_) {
    const RunGoal* g = channel->goal();
    if (g == nullptr) continue;
    waited = true;
    goal.untilLine = std::min(goal.untilLine, g->untilLine);
    goal.breakOwners |= g->breakOwners;
    goal.singleStep |= g->singleStep;
    goal.watches |= g->watches;
    if (g->stepOverSp && !goal.stepOverSp) goal.stepOverSp = g->stepOverSp;
  }
  if (waited || !machineHeld()) {
    const RunStop stop = driver_.run(goal);
    for (auto& channel : channels_) channel->stopped(stop);
    return;
  }
  // Standing still: the window stays alive (its events, hot keys, title) and the loop
  // sleeps until a channel has something or a moment has passed.
  Host& host = emulator_.host();
  host.pollEvents();
  emulator_.checkHotKeys();
  emulator_.updateTitle();
  waitForChannels(headless_ ? 50 : 10);
}

}  // namespace zx81
