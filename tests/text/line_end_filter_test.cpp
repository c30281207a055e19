#include "text/line_end_filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct LineEndCase {
  std::vector<std::string> writes;  // one stream write each
  const char* passed;               // what the sink gets, the held CR passed on at the end
};

TEST(LineEndFilter, LeavesOutTheCrOfEachCrLfAndNoOtherByte) {
  const LineEndCase cases[] = {
      {{"table\nrow\n"}, "table\nrow\n"},
      {{"a,b\r\n1,2\r\n"}, "a,b\n1,2\n"},
      {{"a,b\r", "\n1,2\r", "\n"}, "a,b\n1,2\n"},   // a CR LF across two writes
      {{"over\rwritten\n"}, "over\rwritten\n"},     // a CR inside a line
      {{"two\r\r\n"}, "two\r\n"},                   // only the CR right before the LF
      {{"held\r", "x\n"}, "held\rx\n"},             // a CR at a write's end, no LF after it
      {{"last\r"}, "last\r"},                       // passed on at the end
      {{"\r", "\r", "\n"}, "\r\n"},
      {{"", "\n", ""}, "\n"},
  };
  for (const LineEndCase& c : cases) {
    std::stringbuf sink;
    LineEndFilter filter(&sink);
    std::ostream out(&filter);
    for (const std::string& write : c.writes) out << write;
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(filter.Finish());
    EXPECT_EQ(sink.str(), c.passed) << ::testing::PrintToString(c.writes);
  }
}

TEST(LineEndFilter, BytesPutOneByOneAreFilteredTheSameWay) {
  std::stringbuf sink;
  LineEndFilter filter(&sink);
  std::ostream out(&filter);
  for (char c : std::string("a\r\nb\rc\r\n")) out.put(c);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(sink.str(), "a\nb\rc\n");
}

// A sink that takes a few bytes and then no more, as a full disk does.
class FullSink : public std::streambuf {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  std::string taken;

 protected:
  int_type overflow(int_type byte) override {
    if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
    if (taken.size() == room_) return traits_type::eof();
    taken += traits_type::to_char_type(byte);
    return byte;
  }

 private:
  std::size_t room_;
};

TEST(LineEndFilter, ASinkThatTakesNoMoreFailsTheStream) {
  for (std::size_t room : {0u, 3u, 7u}) {
    FullSink sink(room);
    LineEndFilter filter(&sink);
    std::ostream out(&filter);
    out << "a,b\r\n1,2\r\n";
    EXPECT_FALSE(out.flush()) << room;
    EXPECT_EQ(sink.taken, std::string("a,b\n1,2\n").substr(0, room));
  }
}

}  // namespace
