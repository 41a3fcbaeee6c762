#include "shell/Rewind.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zx81 {

RewindRing::Pages RewindRing::pagesOf(const uint8_t* bytes, std::size_t size, const Pages* before) {
  Pages pages;
  pages.reserve((size + kPageBytes - 1) / kPageBytes);
  for (std::size_t at = 0, i = 0; at < size; at += kPageBytes, ++i) {
    const std::size_t n = std::min(kPageBytes, size - at);
    if (before != nullptr && i < before->size() && (*before)[i]->size() == n &&
        std::memcmp((*before)[i]->data(), bytes + at, n) == 0) {
      pages.push_back((*before)[i]);
    } else {
      pages.push_back(std::make_shared<const Page>(bytes + at, bytes + at + n));
    }
  }
  return pages;
}

std::vector<uint8_t> RewindRing::joined(const Pages& pages) {
  std::vector<uint8_t> bytes;
  for (const auto& p : pages) bytes.insert(bytes.end(), p->begin(), p->end());
  return bytes;
}

void RewindRing::keep(uint64_t now, std::vector<uint8_t> rest, const AddressSpace& memory,
                      const BackBuffer& picture) {
  // A clock that went back (a snapshot restored) leaves the later ones meaningless.
  while (!kept_.empty() && kept_.back().when >= now) kept_.pop_back();
  const Kept* last = kept_.empty() ? nullptr : &kept_.back();
  Kept k{now, std::move(rest), pagesOf(memory.bytes, AddressSpace::kSize, last ? &last->memory : nullptr),
         pagesOf(picture.data(), picture.size(), last ? &last->picture : nullptr), {}};
  k.rest.shrink_to_fit();
  kept_.push_back(std::move(k));
  while (kept_.size() > kKept) kept_.pop_front();
}

void RewindRing::keep(uint64_t now, SnapshotFile rest, const AddressSpace& memory, const BackBuffer& picture) {
  while (!kept_.empty() && kept_.back().when >= now) kept_.pop_back();
  std::vector<LargeSection> large;
  auto& sections = rest.sections;
  for (auto s = sections.begin(); s != sections.end();) {
    if (s->bytes.size() <= kLargeSection) {
      ++s;
      continue;
    }
    const Pages* before = nullptr;
    if (!kept_.empty()) {
      for (const LargeSection& l : kept_.back().large) {
        if (l.name == s->name) before = &l.pages;
      }
    }
    large.push_back({s->name, s->version, pagesOf(s->bytes.data(), s->bytes.size(), before)});
    s = sections.erase(s);
  }
  keep(now, encodeSnapshot(rest), memory, picture);
  kept_.back().large = std::move(large);
}

bool RewindRing::stepBack(uint64_t now, SnapshotFile& file) {
  const uint64_t target = now >= kStep ? now - kStep : 0;
  // The newest at least kStep old; with none that old, the oldest there is, if it lies
  // before now at all.
  while (kept_.size() > 1 && kept_.back().when > target) kept_.pop_back();
  if (kept_.empty() || kept_.back().when >= now) return false;
  const Kept& k = kept_.back();
  std::string error;
  if (!decodeSnapshot(k.rest.data(), k.rest.size(), file, error)) return false;
  for (const LargeSection& l : k.large) file.sections.push_back({l.name, l.version, joined(l.pages)});
  for (const auto& [name, pages] : {std::pair{"memory", &k.memory}, std::pair{"picture", &k.picture}}) {
    const std::vector<uint8_t> bytes = joined(*pages);
    file.sections.push_back({name, 1, {}});
    SnapshotWriter(file.sections.back().bytes).block(bytes.data(), bytes.size(), false);
  }
  return true;
}

std::size_t RewindRing::bytesHeld() const {
  std::size_t bytes = sizeof *this;
  std::unordered_set<const Page*> counted;
  for (const Kept& k : kept_) {
    bytes += sizeof k + k.rest.capacity() + (k.memory.capacity() + k.picture.capacity()) * sizeof(Pages::value_type);
    std::vector<const Pages*> all{&k.memory, &k.picture};
    for (const LargeSection& l : k.large) {
      bytes += sizeof l + l.name.capacity() + l.pages.capacity() * sizeof(Pages::value_type);
      all.push_back(&l.pages);
    }
    for (const Pages* pages : all) {
      for (const auto& p : *pages) {
        // A page and its shared count's block, once however many snapshots share it.
        if (counted.insert(p.get()).second) bytes += p->capacity() + sizeof(Page) + 16;
      }
    }
  }
  return bytes;
}

}  // namespace zx81
