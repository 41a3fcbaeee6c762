#include <gtest/gtest.h>

#include <string>

#include "shell/control/Json.h"

namespace zx81 {
namespace {

TEST(JsonTest, ReadsEveryKindAndWritesItBackTheSame) {
  const std::string text =
      R"({"cmd":"poke","address":16514,"bytes":[0,255,-1.5,2e3],"on":true,"off":false,"none":null,)"
      R"("text":"a\"b\\c\n\u0041\u00e9\ud83d\ude00"})";
  std::string error;
  const auto j = parseJson(text, error);
  ASSERT_TRUE(j) << error;
  EXPECT_EQ(j->find("cmd")->asString(), "poke");
  EXPECT_EQ(j->find("address")->asNumber(), 16514);
  ASSERT_EQ(j->find("bytes")->asArray().size(), 4u);
  EXPECT_EQ(j->find("bytes")->asArray()[2].asNumber(), -1.5);
  EXPECT_EQ(j->find("bytes")->asArray()[3].asNumber(), 2000);
  EXPECT_TRUE(j->find("on")->asBool());
  EXPECT_TRUE(j->find("none")->isNull());
  EXPECT_EQ(j->find("text")->asString(), "a\"b\\c\nA\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(j->find("missing"), nullptr);
  // Written back and read again, it is the same value.
  const auto again = parseJson(j->dump(), error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->dump(), j->dump());
  EXPECT_EQ(Json::object().set("ok", true).set("n", 65535).set("s", "\x01").dump(),
            R"({"ok":true,"n":65535,"s":"\u0001"})");
}

TEST(JsonTest, RefusesWhatIsNotJson) {
  const char* const bad[] = {
      "",         "garbage",      "{",           "{\"a\":}",     "{\"a\" 1}",  "[1,]",       "[1 2]",
      "01",       "1.",           "1e",          "-",            "\"abc",      "\"\\x\"",    "\"\\u12\"",
      "\"\\ud800\"", "tru",       "{} {}",       "{\"a\":1,}",   "\"a\nb\"",   "nul",        "{1:2}",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(parseJson(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(JsonTest, RefusesNestingDeeperThanTheLimitWithoutRecursingOnIt) {
  std::string error;
  EXPECT_TRUE(parseJson(std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']'), error)) << error;
  // A line of brackets as long as a control line may be is refused, not a stack overflow.
  EXPECT_FALSE(parseJson(std::string(60000, '['), error));
  EXPECT_NE(error.find("deep"), std::string::npos) << error;
}

TEST(JsonTest, IntegersAreWholeNumbersInRange) {
  std::string error;
  const auto j = parseJson(R"([0, 65535, 65536, 1.5, -1, "7", 1e2])", error);
  ASSERT_TRUE(j);
  const auto& a = j->asArray();
  EXPECT_EQ(jsonInteger(&a[0], 0, 65535), 0);
  EXPECT_EQ(jsonInteger(&a[1], 0, 65535), 65535);
  EXPECT_FALSE(jsonInteger(&a[2], 0, 65535));
  EXPECT_FALSE(jsonInteger(&a[3], 0, 65535));
  EXPECT_FALSE(jsonInteger(&a[4], 0, 65535));
  EXPECT_FALSE(jsonInteger(&a[5], 0, 65535));
  EXPECT_EQ(jsonInteger(&a[6], 0, 65535), 100);
  EXPECT_FALSE(jsonInteger(nullptr, 0, 1));
}

}  // namespace
}  // namespace zx81
