#pragma once

// A small JSON value with a reader and a writer, for the control channel's requests and
// answers. Numbers are doubles (every 16-bit address, byte and T-state count of a run fits
// exactly); objects keep their members in the order written. The reader refuses what is not
// JSON, nesting deeper than kJsonMaxDepth and text after the value.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx81 {

inline constexpr int kJsonMaxDepth = 64;

class Json {
 public:
  enum class Kind : uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<Json>;
  using Member = std::pair<std::string, Json>;
  using Object = std::vector<Member>;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : kind_(Kind::Bool), bool_(b) {}
  Json(int n) : kind_(Kind::Number), number_(n) {}
  Json(unsigned n) : kind_(Kind::Number), number_(n) {}
  Json(long n) : kind_(Kind::Number), number_(static_cast<double>(n)) {}
  Json(unsigned long n) : kind_(Kind::Number), number_(static_cast<double>(n)) {}
  Json(long long n) : kind_(Kind::Number), number_(static_cast<double>(n)) {}
  Json(unsigned long long n) : kind_(Kind::Number), number_(static_cast<double>(n)) {}
  Json(double n) : kind_(Kind::Number), number_(n) {}
  Json(const char* s) : kind_(Kind::String), string_(s) {}
  Json(std::string s) : kind_(Kind::String), string_(std::move(s)) {}
  Json(Array a) : kind_(Kind::Array), array_(std::move(a)) {}
  static Json object() {
    Json j;
    j.kind_ = Kind::Object;
    return j;
  }
  static Json array() { return Json(Array{}); }

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isNumber() const { return kind_ == Kind::Number; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  bool asBool() const { return bool_; }
  double asNumber() const { return number_; }
  const std::string& asString() const { return string_; }
  const Array& asArray() const { return array_; }
  Array& asArray() { return array_; }
  const Object& members() const { return object_; }

  // The member of that name, or nullptr (also when this is not an object).
  const Json* find(std::string_view name) const;
  // Sets a member (replacing one of the same name) and returns *this, for chains.
  Json& set(std::string_view name, Json value);
  void push(Json value) { array_.push_back(std::move(value)); }

  // Compact JSON text on one line: control characters and non-ASCII bytes below 0x20
  // escaped, other UTF-8 passed through.
  std::string dump() const;

 private:
  friend class JsonReader;
  Kind kind_ = Kind::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  Array array_;
  Object object_;
};

// Reads one JSON value that makes up the whole text (white space around it allowed);
// nullopt, with where and why in error, when it is not one.
std::optional<Json> parseJson(std::string_view text, std::string& error);

// A whole number from min to max held by the value; nullopt for anything else (a fraction,
// a string, out of range).
std::optional<int64_t> jsonInteger(const Json* value, int64_t min, int64_t max);

}  // namespace zx81
