#include "host/SdlAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/SdlHost.h"

namespace zx81 {

std::unique_ptr<AudioOutput> SdlHost::openAudio(int sampleRate, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("cannot start SDL audio: ") + SDL_GetError();
    return nullptr;
  }
  auto audio = SdlAudio::open(sampleRate, error);
  if (!audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return audio;
}

std::unique_ptr<SdlAudio> SdlAudio::open(int inputRate, std::string& error) {
  std::unique_ptr<SdlAudio> audio(new SdlAudio());
  audio->inputRate_ = inputRate;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  // About 5 ms at 48 kHz: each time the device takes a buffer the queue must hold one, so
  // a short one leaves more of the latency to cover a busy host.
  want.samples = 256;
  want.callback = &SdlAudio::fill;
  want.userdata = audio.get();
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &audio->spec_,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                           SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (audio->device_ == 0) {
    error = std::string("cannot open an audio device: ") + SDL_GetError();
    return nullptr;
  }
  if (!audio->makeStream(audio->spec_.freq)) {
    error = std::string("cannot convert the sound for the audio device: ") + SDL_GetError();
    SDL_CloseAudioDevice(audio->device_);
    audio->device_ = 0;
    return nullptr;
  }
  audio->stats_.deviceRate = audio->spec_.freq;
  audio->stats_.deviceBufferFrames = audio->spec_.samples;
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

SdlAudio::~SdlAudio() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
}

bool SdlAudio::makeStream(int deviceRate) {
  SDL_AudioStream* made = SDL_NewAudioStream(AUDIO_S16SYS, 1, inputRate_, spec_.format,
                                             spec_.channels, deviceRate);
  if (made == nullptr) return false;
  if (stream_ != nullptr) {
    // What the old converter holds goes out first (the flush adds a moment of silence
    // behind it, which is why this is rare).
    SDL_AudioStreamFlush(stream_);
    const int left = SDL_AudioStreamAvailable(stream_);
    if (left > 0) {
      std::vector<uint8_t> rest(static_cast<std::size_t>(left));
      const int got = SDL_AudioStreamGet(stream_, rest.data(), left);
      SDL_LockAudioDevice(device_);
      if (got > 0) queue_.insert(queue_.end(), rest.begin(), rest.begin() + got);
      SDL_UnlockAudioDevice(device_);
    }
    SDL_FreeAudioStream(stream_);
  }
  stream_ = made;
  streamRate_ = deviceRate;
  return true;
}

void SdlAudio::followDeviceRate() {
  const uint64_t now = monotonicMicroseconds();
  SDL_LockAudioDevice(device_);
  const uint64_t frames = framesTaken_;
  SDL_UnlockAudioDevice(device_);
  if (measureStart_ == 0) {
    measureStart_ = now;
    framesAtStart_ = frames;
    nextCheck_ = now + 250000;
    return;
  }
  // Measured at 0.25, 0.5, 1, 2 and 4 s, then every 4 s, over the whole time since the start.
  if (now < nextCheck_) return;
  const uint64_t since = now - measureStart_;
  nextCheck_ = measureStart_ + std::min<uint64_t>(2 * since, since + 4000000);
  const double rate = static_cast<double>(frames - framesAtStart_) * 1e6 / static_cast<double>(now - measureStart_);
  // A converter made again costs a moment of silence: only for a rate well off.
  if (std::abs(rate - streamRate_) > streamRate_ * 0.005) makeStream(static_cast<int>(rate + 0.5));
}

void SdlAudio::fill(void* self, Uint8* stream, int length) {
  auto* a = static_cast<SdlAudio*>(self);
  a->framesTaken_ += static_cast<uint64_t>(length) / a->frameBytes();
  const std::size_t want = static_cast<std::size_t>(length);
  const std::size_t have = a->queue_.size() - a->head_;
  const std::size_t take = std::min(want, have);
  if (take != 0) std::memcpy(stream, a->queue_.data() + a->head_, take);
  std::memset(stream + take, 0, want - take);  // AUDIO_S16 silence is 0
  a->head_ += take;
  if (a->head_ == a->queue_.size()) {
    a->queue_.clear();
    a->head_ = 0;
  }
  if (take < want && a->playing_) {
    // Ran dry: the next play starts again behind a lead of silence.
    ++a->stats_.underruns;
    a->playing_ = false;
  }
}

void SdlAudio::play(const int16_t* samples, std::size_t count) {
  followDeviceRate();
  if (SDL_AudioStreamPut(stream_, samples, static_cast<int>(count * sizeof(int16_t))) != 0) return;
  const int available = SDL_AudioStreamAvailable(stream_);
  if (available <= 0) return;
  converted_.resize(static_cast<std::size_t>(available));
  const int got = SDL_AudioStreamGet(stream_, converted_.data(), available);
  std::size_t bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
  if (correction_ != 0 && bytes > 0) {
    // A frame left out or taken twice here and there: the clocks of the host and of the
    // device never quite agree, and a gap (or a queue that grows) would be worse.
    const std::size_t fb = frameBytes();
    std::vector<uint8_t> steered;
    steered.reserve(bytes + bytes / 50 + fb);
    for (std::size_t at = 0; at + fb <= bytes; at += fb) {
      correctionOwed_ += correction_;
      if (correctionOwed_ >= 1) {
        correctionOwed_ -= 1;
        continue;
      }
      steered.insert(steered.end(), converted_.begin() + static_cast<std::ptrdiff_t>(at),
                     converted_.begin() + static_cast<std::ptrdiff_t>(at + fb));
      if (correctionOwed_ <= -1) {
        correctionOwed_ += 1;
        steered.insert(steered.end(), converted_.begin() + static_cast<std::ptrdiff_t>(at),
                       converted_.begin() + static_cast<std::ptrdiff_t>(at + fb));
      }
    }
    converted_.swap(steered);
    bytes = converted_.size();
  }
  SDL_LockAudioDevice(device_);
  if (bytes > 0) {
    if (head_ > 0 && head_ * 2 > queue_.size()) {
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    queue_.insert(queue_.end(), converted_.begin(), converted_.begin() + static_cast<std::ptrdiff_t>(bytes));
  }
  playing_ = true;
  SDL_UnlockAudioDevice(device_);
}

void SdlAudio::stop() {
  SDL_LockAudioDevice(device_);
  queue_.clear();
  head_ = 0;
  playing_ = false;
  SDL_UnlockAudioDevice(device_);
  SDL_AudioStreamClear(stream_);
}

bool SdlAudio::playing() const {
  SDL_LockAudioDevice(device_);
  const bool on = playing_;
  SDL_UnlockAudioDevice(device_);
  return on;
}

uint64_t SdlAudio::queuedMicroseconds() const {
  SDL_LockAudioDevice(device_);
  const std::size_t frames = (queue_.size() - head_) / frameBytes();
  SDL_UnlockAudioDevice(device_);
  return (frames + spec_.samples) * 1000000ull / static_cast<uint64_t>(spec_.freq);
}

void SdlAudio::steer(int64_t latencyError) {
  // An error made good over about half a second.
  correction_ = std::clamp(static_cast<double>(latencyError) / 500000.0, -0.05, 0.05);
}

void SdlAudio::dropMicroseconds(uint64_t micros) {
  const std::size_t bytes = static_cast<std::size_t>(micros * static_cast<uint64_t>(spec_.freq) / 1000000) * frameBytes();
  SDL_LockAudioDevice(device_);
  const std::size_t dropped = std::min(bytes, queue_.size() - head_);
  head_ += dropped;
  stats_.droppedSamples += static_cast<uint64_t>(dropped / frameBytes()) *
                           static_cast<uint64_t>(inputRate_) / static_cast<uint64_t>(spec_.freq);
  SDL_UnlockAudioDevice(device_);
}

AudioStats SdlAudio::stats() const {
  SDL_LockAudioDevice(device_);
  const AudioStats s = stats_;
  SDL_UnlockAudioDevice(device_);
  return s;
}

}  // namespace zx81
