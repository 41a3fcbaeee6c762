#include "machine/SnapshotFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zx81 {

namespace {

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t crcOf(const uint8_t* data, std::size_t size) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

}  // namespace

const SnapshotSection* SnapshotFile::find(std::string_view name) const {
  for (const SnapshotSection& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

std::vector<uint8_t> encodeSnapshot(const SnapshotFile& file) {
  std::vector<uint8_t> out;
  SnapshotWriter w(out);
  w.bytes(reinterpret_cast<const uint8_t*>(kSnapshotMagic), sizeof kSnapshotMagic);
  w.u32(kSnapshotFormatVersion);
  w.u32(static_cast<uint32_t>(file.sections.size()));
  w.u32(0);  // the file's length, filled in below
  for (const SnapshotSection& s : file.sections) {
    w.u8(static_cast<uint32_t>(s.name.size()));
    w.bytes(reinterpret_cast<const uint8_t*>(s.name.data()), s.name.size());
    w.u32(s.version);
    w.u32(static_cast<uint32_t>(s.bytes.size()));
    w.bytes(s.bytes.data(), s.bytes.size());
  }
  const uint32_t length = static_cast<uint32_t>(out.size() + kSnapshotCrcBytes);
  for (int i = 0; i < 4; ++i) out[16 + i] = static_cast<uint8_t>(length >> (8 * i));
  w.u32(crcOf(out.data(), out.size()));
  return out;
}

bool decodeSnapshot(const uint8_t* data, std::size_t size, SnapshotFile& file, std::string& error) {
  if (size < kSnapshotHeaderBytes + kSnapshotCrcBytes ||
      std::memcmp(data, kSnapshotMagic, sizeof kSnapshotMagic) != 0) {
    error = size >= sizeof kSnapshotMagic && std::memcmp(data, kSnapshotMagic, sizeof kSnapshotMagic) == 0
                ? "not a whole snapshot: it ends inside its header"
                : "not a zx81 snapshot (it does not begin with ZX81SNAP)";
    return false;
  }
  const uint32_t version = le32(data + 8);
  if (version == 0) {
    error = "damaged: its format version is 0, which no zx81 writes";
    return false;
  }
  if (version > kSnapshotFormatVersion) {
    error = "made in snapshot format " + std::to_string(version) + ", newer than this zx81 reads (" +
            std::to_string(kSnapshotFormatVersion) + "): use a newer zx81";
    return false;
  }
  const uint32_t count = le32(data + 12);
  const uint32_t length = le32(data + 16);
  if (length != size) {
    error = length > size ? "truncated: the snapshot says " + std::to_string(length) +
                                " bytes, the file holds " + std::to_string(size)
                          : "the snapshot says " + std::to_string(length) + " bytes, the file holds " +
                                std::to_string(size) + " (something was added)";
    return false;
  }
  const std::size_t body = size - kSnapshotCrcBytes;
  if (crcOf(data, body) != le32(data + body)) {
    error = "damaged: its CRC-32 does not match its contents";
    return false;
  }
  SnapshotFile out;
  out.formatVersion = version;
  std::size_t at = kSnapshotHeaderBytes;
  for (uint32_t i = 0; i < count; ++i) {
    const auto where = "section " + std::to_string(i + 1) + " of " + std::to_string(count);
    if (body - at < 1) {
      error = where + " is missing: the file ends before it";
      return false;
    }
    const std::size_t nameLength = data[at++];
    if (nameLength == 0 || nameLength > kSnapshotNameLimit || body - at < nameLength + 8) {
      error = where + " has a damaged header";
      return false;
    }
    SnapshotSection s;
    s.name.assign(reinterpret_cast<const char*>(data + at), nameLength);
    at += nameLength;
    if (!std::all_of(s.name.begin(), s.name.end(), [](unsigned char c) { return std::isgraph(c); })) {
      error = where + " has a name that is not printable";
      return false;
    }
    s.version = le32(data + at);
    const uint32_t bytes = le32(data + at + 4);
    at += 8;
    if (bytes > body - at) {
      error = "section \"" + s.name + "\" says " + std::to_string(bytes) + " bytes, more than the " +
              std::to_string(body - at) + " left in the file";
      return false;
    }
    s.bytes.assign(data + at, data + at + bytes);
    at += bytes;
    out.sections.push_back(std::move(s));
  }
  if (at != body) {
    error = "damaged: " + std::to_string(body - at) + " bytes follow the last section";
    return false;
  }
  file = std::move(out);
  return true;
}

bool isSnapshotPath(const std::string& path) {
  const std::string ext = kSnapshotExtension;
  if (path.size() <= ext.size()) return false;
  return std::equal(ext.begin(), ext.end(), path.end() - static_cast<std::ptrdiff_t>(ext.size()),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void SnapshotWriter::block(const uint8_t* data, std::size_t count, bool deflate) {
  u8(deflate ? 1 : 0);
  if (!deflate) {
    u32(static_cast<uint32_t>(count));
    bytes(data, count);
    return;
  }
  uLongf packed = compressBound(static_cast<uLong>(count));
  std::vector<uint8_t> buffer(packed);
  // The fastest level: a machine's memory is mostly runs, and rewind takes one a second.
  if (compress2(buffer.data(), &packed, data, static_cast<uLong>(count), 1) != Z_OK) packed = 0;
  u32(static_cast<uint32_t>(packed));
  bytes(buffer.data(), packed);
}

bool SnapshotReader::take(std::size_t count) {
  if (!ok_ || size_ - at_ < count) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t SnapshotReader::u8() {
  if (!take(1)) return 0;
  return data_[at_++];
}
uint16_t SnapshotReader::u16() {
  const uint16_t low = u8();
  return static_cast<uint16_t>(low | (u8() << 8));
}
uint32_t SnapshotReader::u32() {
  const uint32_t low = u16();
  return low | (static_cast<uint32_t>(u16()) << 16);
}
uint64_t SnapshotReader::u64() {
  const uint64_t low = u32();
  return low | (static_cast<uint64_t>(u32()) << 32);
}
bool SnapshotReader::flag() {
  const uint8_t v = u8();
  if (v > 1) ok_ = false;
  return v == 1;
}
void SnapshotReader::bytes(uint8_t* destination, std::size_t count) {
  if (!take(count)) return;
  std::memcpy(destination, data_ + at_, count);
  at_ += count;
}
std::string SnapshotReader::text(std::size_t limit) {
  const uint32_t length = u32();
  if (length > limit || !take(length)) {
    ok_ = false;
    return {};
  }
  std::string s(reinterpret_cast<const char*>(data_ + at_), length);
  at_ += length;
  return s;
}
void SnapshotReader::block(uint8_t* destination, std::size_t count) {
  const uint8_t method = u8();
  if (method == 0) {
    if (u32() != count) ok_ = false;
    bytes(destination, count);
    return;
  }
  if (method != 1) ok_ = false;
  const uint32_t packed = u32();
  if (!take(packed)) return;
  uLongf unpacked = static_cast<uLongf>(count);
  if (uncompress(destination, &unpacked, data_ + at_, packed) != Z_OK || unpacked != count) ok_ = false;
  at_ += packed;
}

}  // namespace zx81
