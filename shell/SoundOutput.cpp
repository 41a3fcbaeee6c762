#include "shell/SoundOutput.h"

#include <algorithm>
#include <cstdio>

#include "host/Host.h"
#include "machine/Zx81Machine.h"

namespace zx81 {

void SoundOutput::takeSources(Zx81Machine& machine) {
  sources_.clear();
  for (const auto& device : machine.devices().all()) {
    if (auto* source = dynamic_cast<SoundSource*>(device.get())) sources_.push_back(&source->soundOutput());
  }
  if (audio_ || recording_.isOpen()) {
    const bool was = listening_;
    listening_ = !was;
    listen(was);
    restart(machine.deviceClock());
  }
}

void SoundOutput::start(Zx81Machine& machine, Host& host, const std::string& recordPath) {
  takeSources(machine);
  if (!recordPath.empty()) {
    std::string error;
    if (!recording_.open(recordPath, error)) {
      std::fprintf(stderr, "zx81: --record-sound: %s; the emulator runs on without recording\n",
                   error.c_str());
    }
  }
  if (!sources_.empty()) {
    std::string error;
    if (!openDevice(host, error)) {
      std::fprintf(stderr, "zx81: no sound: %s; the emulator runs on silent\n", error.c_str());
    }
  }
  listening_ = true;
  listen(active());
  taken_ = soundUnits(machine.deviceClock()) / kSoundUnitsPerSample;
}

bool SoundOutput::openDevice(Host& host, std::string& error) {
  error.clear();
  audio_ = host.openAudio(kSoundSampleRate, error);
  if (!audio_) return error.empty();  // a host without sound says nothing
  const AudioStats opened = audio_->stats();
  if (opened.deviceRate > 0) {
    deviceBufferMicros_ = static_cast<uint64_t>(opened.deviceBufferFrames) * 1000000ull /
                          static_cast<uint64_t>(opened.deviceRate);
  }
  return true;
}

bool SoundOutput::openAudio(Host& host, TState now, std::string& error) {
  error.clear();
  if (audio_ || sources_.empty()) return true;
  if (!openDevice(host, error)) return false;
  if (audio_) {
    // Every board listens again as the device is there, and takes up from now.
    const bool was = listening_;
    listening_ = !was;
    listen(was);
    restart(now);
  }
  return true;
}

namespace {

// A source's runs over the samples [from, from + count), zero where it has none.
void runsOver(const SampleIntegrator& source, uint64_t from, uint64_t count, std::vector<SampleRun>& out) {
  out.clear();
  const uint64_t end = from + count;
  uint64_t at = from;
  if (source.firstPending() > at) {
    const uint64_t gap = std::min(end, source.firstPending()) - at;
    appendRun(out, 0, gap);
    at += gap;
  }
  uint64_t runStart = source.firstPending();
  for (const SampleRun& r : source.pendingRuns()) {
    if (at >= end) break;
    const uint64_t runEnd = runStart + r.count;
    if (runEnd > at) {
      const uint64_t n = std::min(runEnd, end) - at;
      appendRun(out, r.level, n);
      at += n;
    }
    runStart = runEnd;
  }
  if (at < end) appendRun(out, 0, end - at);
}

// sum = a + b, sample by sample; both cover the same samples.
void addRuns(const std::vector<SampleRun>& a, const std::vector<SampleRun>& b, std::vector<SampleRun>& sum) {
  sum.clear();
  std::size_t i = 0, j = 0;
  uint64_t leftA = a.empty() ? 0 : a[0].count;
  uint64_t leftB = b.empty() ? 0 : b[0].count;
  while (i < a.size() && j < b.size()) {
    const uint64_t n = std::min(leftA, leftB);
    appendRun(sum, a[i].level + b[j].level, n);
    leftA -= n;
    leftB -= n;
    if (leftA == 0 && ++i < a.size()) leftA = a[i].count;
    if (leftB == 0 && ++j < b.size()) leftB = b[j].count;
  }
}

}  // namespace

void SoundOutput::take(TState now) {
  mix_.clear();
  mixCount_ = 0;
  const uint64_t complete = soundUnits(now) / kSoundUnitsPerSample;
  if (complete <= taken_) return;
  const uint64_t count = complete - taken_;
  runsOver(*sources_[0], taken_, count, sum_);
  for (std::size_t k = 1; k < sources_.size(); ++k) {
    runsOver(*sources_[k], taken_, count, sourceRuns_);
    addRuns(sum_, sourceRuns_, added_);
    sum_.swap(added_);
  }
  // Clipped to 16 bits.
  for (const SampleRun& r : sum_) appendRun(mix_, std::clamp(r.level, -32768, 32767), r.count);
  mixCount_ = count;
  for (SampleIntegrator* s : sources_) {
    if (complete > s->firstPending()) s->discard(complete - s->firstPending());
  }
  taken_ = complete;
}

void SoundOutput::restart(TState now) {
  const uint64_t units = soundUnits(now);
  for (SampleIntegrator* s : sources_) s->restartAt(units);
  taken_ = units / kSoundUnitsPerSample;
}

void SoundOutput::listen(bool on) {
  if (on == listening_) return;
  listening_ = on;
  for (SampleIntegrator* s : sources_) s->setListening(on);
}

void SoundOutput::atBlockPoint(TState now, bool audible, uint64_t dueMicros, uint64_t nowMicros) {
  if (!active()) return;
  // Nobody to hear or record them: the boards make no samples.
  listen(recording_.isOpen() || audible);
  if (!listening_) {
    taken_ = soundUnits(now) / kSoundUnitsPerSample;
    if (audio_ && audio_->playing()) audio_->stop();
    return;
  }
  take(now);
  if (recording_.isOpen()) recording_.append(mix_);
  if (!audio_) return;
  // Paced, the host clock time at which now is due is known after the first pacing tick
  // (again after a pause or a switch from unpaced); until then nothing is heard.
  const bool dueKnown = dueMicros != 0 && dueMicros + 100000 > nowMicros && dueMicros < nowMicros + 100000;
  if (!audible || !dueKnown) {
    if (audio_->playing()) audio_->stop();
    return;
  }
  noteLate(nowMicros > dueMicros ? nowMicros - dueMicros : 0);
  // A picture is shown at its due time, or now when the emulator is late: how far behind
  // that the newest sample would be heard. Lateness shows picture and sound late alike,
  // and the pacing takes it as the new time, so nothing is dropped or steered for it.
  const uint64_t shownMicros = std::max(dueMicros, nowMicros);
  const uint64_t blockMicros = mixCount_ * 1000000ull / kSoundSampleRate;
  const auto latencyAfter = [&] {
    const uint64_t heard = nowMicros + audio_->queuedMicroseconds();
    return heard > shownMicros ? heard - shownMicros : 0;
  };
  if (!audio_->playing()) {
    // Starting (or after a pause, an unpaced stretch, an underrun): silence in front so
    // that the sound runs the target latency behind the picture, and so that the queue
    // lasts until the next feed even when the emulator is late now (after a hold-up the
    // pacing takes the lateness as the new time, and it counts for nothing).
    const int64_t queued = static_cast<int64_t>(audio_->queuedMicroseconds() + blockMicros);
    const int64_t expected = static_cast<int64_t>(nowMicros) + queued - static_cast<int64_t>(shownMicros);
    const int64_t lead = std::max(static_cast<int64_t>(kTargetLatencyMicros) - expected,
                                  static_cast<int64_t>(kLeastQueuedMicros) - queued);
    if (lead > 0) {
      const std::vector<int16_t> quiet(static_cast<std::size_t>(lead * kSoundSampleRate / 1000000), 0);
      audio_->play(quiet.data(), quiet.size());
    }
  }
  heard_.clear();
  // The volume is the speaker's: a recording keeps the boards' own levels.
  const int32_t gain = muted ? 0 : volumePercent;
  for (const SampleRun& r : mix_) heard_.insert(heard_.end(), r.count, static_cast<int16_t>(r.level * gain / 100));
  audio_->play(heard_.data(), heard_.size());
  uint64_t latency = latencyAfter();
  if (latency > kMostLatencyMicros) {
    // Never so much that the queue could run dry before the next feed. Latency this high
    // is mostly the pacing making good a small delay; halfway down to the aim keeps some
    // of it for the next one, and steering takes the rest off without a gap.
    const uint64_t queued = audio_->queuedMicroseconds();
    const uint64_t spare = queued > kLeastQueuedMicros ? queued - kLeastQueuedMicros : 0;
    const uint64_t drop = std::min(latency - (kTargetLatencyMicros + kMostLatencyMicros) / 2, spare);
    if (drop > 0) audio_->dropMicroseconds(drop);
    latency = latencyAfter();
  }
  // The next feed is due a block after this one and may come up to kLateMicros late
  // without being a hold-up, and the device runs dry when less than a buffer is left at a
  // take (the queue's figure counts one buffer already). Late feeds and late ticks that
  // the pacing took as the new time bring the sound nearer the picture than that faster
  // than steering makes it good: then a little silence now, rather than the device
  // running dry at the next small delay and starting again.
  const uint64_t least = blockMicros + kLateMicros + deviceBufferMicros_;
  if (latency < least) {
    const std::vector<int16_t> quiet(static_cast<std::size_t>((least - latency) * kSoundSampleRate / 1000000), 0);
    audio_->play(quiet.data(), quiet.size());
    latency = latencyAfter();
  }
  audio_->steer(static_cast<int64_t>(latency) - static_cast<int64_t>(kTargetLatencyMicros));
  worstLatency_ = std::max(worstLatency_, latency);
  latencySum_ += latency;
  ++latencyCount_;
}

void SoundOutput::tickSeen(uint64_t microsAfterTick) {
  if (audio_ && audio_->playing()) noteLate(microsAfterTick);
}

void SoundOutput::noteLate(uint64_t micros) {
  mostLate_ = std::max(mostLate_, micros);
  const bool isLate = micros > kLateMicros;
  if (isLate && !late_) ++holdUps_;
  late_ = isLate;
}

void SoundOutput::silence() {
  if (audio_ && audio_->playing()) audio_->stop();
}

bool SoundOutput::finish(Zx81Machine& machine) {
  if (sources_.empty() && recording_.isOpen()) {
    // Nothing fitted to make a sound: the recording is complete, and empty.
    std::string error;
    if (recording_.finish(error)) return true;
    std::fprintf(stderr, "zx81: --record-sound: %s\n", error.c_str());
    return false;
  }
  if (!active()) return true;
  if (audio_) {
    // The end is no underrun.
    stats_ = audio_->stats();
    audio_->stop();
  }
  machine.catchUpDevices();
  take(machine.deviceClock());
  bool ok = true;
  if (recording_.isOpen()) {
    recording_.append(mix_);
    const uint64_t samples = recording_.samples();
    std::string error;
    if (!recording_.finish(error)) {
      std::fprintf(stderr, "zx81: --record-sound: %s\n", error.c_str());
      ok = false;
    } else {
      std::fprintf(stderr, "zx81: sound recorded: %.3f s\n", static_cast<double>(samples) / kSoundSampleRate);
    }
  }
  // Told only when something was heard: an unpaced run plays nothing.
  if (audio_ && latencyCount_ > 0) {
    const AudioStats& stats = stats_;
    std::fprintf(stderr,
                 "zx81: sound: %llu underruns, latency %.1f ms mean, %.1f ms worst, %llu samples "
                 "dropped, device %d Hz with %d-frame buffer, %llu hold-ups (at most "
                 "%.1f ms behind)\n",
                 static_cast<unsigned long long>(stats.underruns),
                 latencyCount_ ? latencySum_ / 1000.0 / static_cast<double>(latencyCount_) : 0.0,
                 worstLatency_ / 1000.0, static_cast<unsigned long long>(stats.droppedSamples),
                 stats.deviceRate, stats.deviceBufferFrames, static_cast<unsigned long long>(holdUps_),
                 mostLate_ / 1000.0);
  }
  audio_.reset();
  return ok;
}

}  // namespace zx81
