#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/control/GdbPackets.h"

namespace zx81 {
namespace {

struct Seen {
  GdbPacketReader::Event event;
  std::string payload;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> drain(GdbPacketReader& r) {
  std::vector<Seen> out;
  std::string payload;
  for (GdbPacketReader::Event e; (e = r.next(payload)) != GdbPacketReader::Event::None;) out.push_back({e, payload});
  return out;
}

using E = GdbPacketReader::Event;

TEST(GdbPacketsTest, ReadsPacketsAcksAndInterruptsAcrossPieces) {
  GdbPacketReader r;
  r.feed("+$g#6");
  EXPECT_TRUE(r.partial());
  r.feed("7\x03-junk$m2bb,3#c2$qSupported:swbreak+#8b");
  EXPECT_EQ(drain(r), (std::vector<Seen>{{E::Ack, ""},
                                          {E::Packet, "g"},
                                          {E::Interrupt, ""},
                                          {E::Nack, ""},
                                          {E::Packet, "m2bb,3"},
                                          {E::Packet, "qSupported:swbreak+"}}));
  EXPECT_FALSE(r.partial());
}

TEST(GdbPacketsTest, RefusesBadChecksumsAndOversizedPackets) {
  GdbPacketReader r;
  r.feed("$g#68$g#zz$g#67");
  EXPECT_EQ(drain(r), (std::vector<Seen>{{E::BadChecksum, ""}, {E::BadChecksum, ""}, {E::Packet, "g"}}));
  std::string big = "$" + std::string(kMaxGdbPacket + 1, 'a') + "#00$?#3f";
  r.feed(big);
  EXPECT_EQ(drain(r), (std::vector<Seen>{{E::Oversized, ""}, {E::Packet, "?"}}));
}

TEST(GdbPacketsTest, FramesWithEscapesThatTheReaderUndoes) {
  const std::string payload = std::string("X4000,4:") + "$#}*";
  const std::string framed = gdbFrame(payload);
  EXPECT_EQ(framed.substr(0, 9), "$X4000,4:");
  EXPECT_EQ(framed.find('#'), framed.size() - 3);  // the payload's # went escaped
  GdbPacketReader r;
  r.feed(framed);
  EXPECT_EQ(drain(r), (std::vector<Seen>{{E::Packet, payload}}));
  EXPECT_EQ(gdbFrame("OK"), "$OK#9a");
}

TEST(GdbPacketsTest, HexHelpers) {
  EXPECT_EQ(fromHex("21ffFF00"), std::string("\x21\xff\xff\x00", 4));
  EXPECT_FALSE(fromHex("2"));
  EXPECT_FALSE(fromHex("zz"));
  EXPECT_EQ(toHex(std::string("\x00\xab", 2)), "00ab");
  EXPECT_EQ(hexNumber("2bb"), 0x2BBu);
  EXPECT_FALSE(hexNumber(""));
  EXPECT_FALSE(hexNumber("123456789"));
  EXPECT_FALSE(hexNumber("-1"));
}

}  // namespace
}  // namespace zx81
