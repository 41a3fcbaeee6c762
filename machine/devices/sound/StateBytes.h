#pragma once

// Little-endian fields of a device's snapshot section, written and read in one order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zx81 {

class StateWriter {
 public:
  explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
  template <class T>
  void put(T value) {
    const auto v = static_cast<uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

 private:
  std::vector<uint8_t>& out_;
};

class StateReader {
 public:
  StateReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // False once a read ran past the end; the value is then 0.
  template <class T>
  bool get(T& value) {
    if (size_ - at_ < sizeof(T) || at_ > size_) {
      ok_ = false;
      value = T{};
      return false;
    }
    uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{data_[at_ + i]} << (8 * i);
    at_ += sizeof(T);
    value = static_cast<T>(v);
    return true;
  }
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace zx81
