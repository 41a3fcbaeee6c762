#pragma once

// The container of a snapshot file, whatever it holds: a header, named sections each with
// its own version and length, and a CRC-32 over everything before it. The layout is in
// docs/snapshot-format.md.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx81 {

inline constexpr char kSnapshotMagic[8] = {'Z', 'X', '8', '1', 'S', 'N', 'A', 'P'};
// The newest container layout this program reads and the one it writes.
inline constexpr uint32_t kSnapshotFormatVersion = 1;
inline constexpr std::size_t kSnapshotHeaderBytes = 20;
inline constexpr std::size_t kSnapshotCrcBytes = 4;
inline constexpr std::size_t kSnapshotNameLimit = 64;
// No snapshot of this machine comes near it; a reader refuses larger files unread.
inline constexpr std::size_t kSnapshotMaxBytes = 16u << 20;
inline constexpr const char* kSnapshotExtension = ".z81snap";

struct SnapshotSection {
  std::string name;
  uint32_t version = 1;
  std::vector<uint8_t> bytes;
};

struct SnapshotFile {
  uint32_t formatVersion = kSnapshotFormatVersion;
  std::vector<SnapshotSection> sections;
  // Read from a file (which anyone may have made): the tape it names is looked for only
  // in the directory of that file (directory; empty: the current one) and in the current
  // directory. One this process took itself (rewind) opens its tape as it was inserted.
  bool fromFile = false;
  std::string directory;

  // The first section of that name, or nullptr.
  const SnapshotSection* find(std::string_view name) const;
};

std::vector<uint8_t> encodeSnapshot(const SnapshotFile& file);
// False, with the reason in error, for anything but a whole, undamaged snapshot of a
// format this program knows.
bool decodeSnapshot(const uint8_t* data, std::size_t size, SnapshotFile& file, std::string& error);

// Whether a path names a snapshot (by its extension, in any case).
bool isSnapshotPath(const std::string& path);

// Little-endian fields of a section's bytes.
class SnapshotWriter {
 public:
  explicit SnapshotWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  }
  void bytes(const uint8_t* data, std::size_t count) { out_.insert(out_.end(), data, data + count); }
  // A length (u32) and the bytes.
  void text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  // A block of known size (memory, pictures): a method byte (0 stored, 1 deflated), the
  // length of what follows and the bytes; a file deflates, the rewind ring stores.
  void block(const uint8_t* data, std::size_t count, bool deflate = true);

 private:
  std::vector<uint8_t>& out_;
};

// Reads what SnapshotWriter wrote; past the end every read fails and leaves ok() false,
// so a caller checks once at the end.
class SnapshotReader {
 public:
  SnapshotReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit SnapshotReader(const SnapshotSection& s) : SnapshotReader(s.bytes.data(), s.bytes.size()) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  uint64_t u64();
  bool flag();  // a u8 that must be 0 or 1
  void bytes(uint8_t* destination, std::size_t count);
  std::string text(std::size_t limit);
  // Exactly count bytes out of a block, stored or deflated.
  void block(uint8_t* destination, std::size_t count);
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == size_; }
  void fail() { ok_ = false; }

 private:
  bool take(std::size_t count);
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace zx81
