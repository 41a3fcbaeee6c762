#include "shell/control/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zx81 {

const Json* Json::find(std::string_view name) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const Member& m : object_) {
    if (m.first == name) return &m.second;
  }
  return nullptr;
}

Json& Json::set(std::string_view name, Json value) {
  kind_ = Kind::Object;
  for (Member& m : object_) {
    if (m.first == name) {
      m.second = std::move(value);
      return *this;
    }
  }
  object_.emplace_back(std::string(name), std::move(value));
  return *this;
}

namespace {

void dumpString(const std::string& s, std::string& out) {
  out += '"';
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void dumpValue(const Json& j, std::string& out) {
  switch (j.kind()) {
    case Json::Kind::Null: out += "null"; break;
    case Json::Kind::Bool: out += j.asBool() ? "true" : "false"; break;
    case Json::Kind::Number: {
      const double n = j.asNumber();
      char text[32];
      if (!std::isfinite(n)) {
        out += "null";  // JSON has no infinities
      } else if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
        out += text;
      } else {
        std::snprintf(text, sizeof text, "%.17g", n);
        out += text;
      }
      break;
    }
    case Json::Kind::String: dumpString(j.asString(), out); break;
    case Json::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Json& e : j.asArray()) {
        if (!first) out += ',';
        first = false;
        dumpValue(e, out);
      }
      out += ']';
      break;
    }
    case Json::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [name, value] : j.members()) {
        if (!first) out += ',';
        first = false;
        dumpString(name, out);
        out += ':';
        dumpValue(value, out);
      }
      out += '}';
      break;
    }
  }
}

void appendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string Json::dump() const {
  std::string out;
  dumpValue(*this, out);
  return out;
}

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<Json> readDocument(std::string& error) {
    Json value;
    if (!readValue(value, 0)) {
      error = error_ + " at byte " + std::to_string(pos_);
      return std::nullopt;
    }
    skipSpace();
    if (pos_ != text_.size()) {
      error = "text after the JSON value at byte " + std::to_string(pos_);
      return std::nullopt;
    }
    return value;
  }

 private:
  bool fail(const char* why) {
    error_ = why;
    return false;
  }
  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return fail("not a JSON value");
    pos_ += word.size();
    return true;
  }

  bool readValue(Json& out, int depth) {
    if (depth > kJsonMaxDepth) return fail("nested too deeply");
    skipSpace();
    if (pos_ >= text_.size()) return fail("a value is missing");
    switch (text_[pos_]) {
      case '{': return readObject(out, depth);
      case '[': return readArray(out, depth);
      case '"':
        out.kind_ = Json::Kind::String;
        return readString(out.string_);
      case 't':
        out = Json(true);
        return literal("true");
      case 'f':
        out = Json(false);
        return literal("false");
      case 'n':
        out = Json();
        return literal("null");
      default: return readNumber(out);
    }
  }

  bool readNumber(Json& out) {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const auto digits = [this] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t intStart = pos_;
    const std::size_t intDigits = digits();
    if (intDigits == 0) return fail("not a JSON value");
    if (intDigits > 1 && text_[intStart] == '0') return fail("a number with a leading zero");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return fail("a number without digits after its point");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("a number without digits in its exponent");
    }
    const std::string number(text_.substr(start, pos_ - start));
    out = Json(std::strtod(number.c_str(), nullptr));
    return true;
  }

  bool hex4(uint32_t& code) {
    if (pos_ + 4 > text_.size()) return fail("a \\u escape cut short");
    code = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("a \\u escape with a character that is not hex");
    }
    return true;
  }

  bool readString(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (pos_ >= text_.size()) return fail("a string without its closing quote");
      const auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("a control character inside a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return fail("a string without its closing quote");
      const char e = text_[pos_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t code;
          if (!hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            uint32_t low;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return fail("a broken surrogate pair");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            return fail("a broken surrogate pair");
          }
          appendUtf8(code, out);
          break;
        }
        default: return fail("an unknown escape in a string");
      }
    }
  }

  bool readArray(Json& out, int depth) {
    ++pos_;
    out = Json::array();
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return true;
    }
    for (;;) {
      Json element;
      if (!readValue(element, depth + 1)) return false;
      out.array_.push_back(std::move(element));
      skipSpace();
      if (pos_ >= text_.size()) return fail("an array without its closing bracket");
      const char c = text_[pos_++];
      if (c == ']') return true;
      if (c != ',') return fail("a comma or ] missing in an array");
    }
  }

  bool readObject(Json& out, int depth) {
    ++pos_;
    out = Json::object();
    skipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return true;
    }
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') return fail("a member name missing in an object");
      std::string name;
      if (!readString(name)) return false;
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("a colon missing in an object");
      ++pos_;
      Json value;
      if (!readValue(value, depth + 1)) return false;
      out.set(name, std::move(value));
      skipSpace();
      if (pos_ >= text_.size()) return fail("an object without its closing brace");
      const char c = text_[pos_++];
      if (c == '}') return true;
      if (c != ',') return fail("a comma or } missing in an object");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

std::optional<Json> parseJson(std::string_view text, std::string& error) {
  return JsonReader(text).readDocument(error);
}

std::optional<int64_t> jsonInteger(const Json* value, int64_t min, int64_t max) {
  if (value == nullptr || !value->isNumber()) return std::nullopt;
  const double n = value->asNumber();
  if (!std::isfinite(n) || n != std::trunc(n)) return std::nullopt;
  if (n < static_cast<double>(min) || n > static_cast<double>(max)) return std::nullopt;
  return static_cast<int64_t>(n);
}

}  // namespace zx81
