#include "text/console_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The console window as the tests see it: every text it is handed, and a refusal when asked.
class RecordingConsole final : public WideTextSink {
 public:
  bool Write(std::u16string_view text) override {
    writes.emplace_back(text);
    shown += text;
    return !refuses;
  }
  std::u16string shown;
  std::vector<std::u16string> writes;
  bool refuses = false;
};

// The programs' UTF-8 reaches the console as its characters, whatever code page it has: the
// bullets, the block bars, a report's names; line ends as one CR LF each.
TEST(ConsoleTextBuffer, WritesTheCharactersOfTheTextWithItsLineEndsAsCrLf) {
  const struct {
    std::string written;
    std::u16string shown;
  } cases[] = {
      {"  \xE2\x96\xA0 dormcut v0.30 fired up\n", u"  \u25A0 dormcut v0.30 fired up\r\n"},
      {"Jos\xC3\xA9,never\r\nJ\xC3\xB6rg\n", u"Jos\u00E9,never\r\nJ\u00F6rg\r\n"},
      {"\xE2\x96\x88\xE2\x96\x88 12%\n\n", u"\u2588\u2588 12%\r\n\r\n"},
      {"a\rb\r\r\n", u"a\rb\r\r\n"},  // a CR that ends no line goes on alone
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // beyond one UTF-16 unit
      // Bytes that are no UTF-8 (a data path as tarnwick.dat stores it) as their glyphs.
      {"M:\\B\x84" "d\\\n", u"M:\\B\u00E4d\\\r\n"},
      {"\xC3(\xFE", u"\u251C(\u25A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    RecordingConsole console;
    ConsoleTextBuffer buffer(console);
    std::ostream out(&buffer);
    out << c.written << std::flush;
    EXPECT_TRUE(buffer.Finish());
    EXPECT_EQ(console.shown, c.shown);
  }
}

// A character or a CR LF split between two writes is written whole once its end comes; what is
// held at the end goes out as it stands.
TEST(ConsoleTextBuffer, HoldsACharacterSplitBetweenWritesUntilItsEnd) {
  RecordingConsole console;
  ConsoleTextBuffer buffer(console);
  std::ostream out(&buffer);
  const std::string text = "\xE2\x96\xA0 a\r\nb\xF0\x9F\x98\x80\n";
  for (char c : text) out << c << std::flush;  // a flush after every byte
  EXPECT_EQ(console.shown, u"\u25A0 a\r\nb\U0001F600\r\n");
  for (const std::u16string& write : console.writes) {
    EXPECT_FALSE(write.front() >= 0xDC00 && write.front() < 0xE000) << "a pair split";
    EXPECT_NE(write, u"\r");
  }
  out << "end\r" << std::flush << "\xE2\x96";
  EXPECT_TRUE(buffer.Finish());
  EXPECT_EQ(console.shown, u"\u25A0 a\r\nb\U0001F600\r\nend\r\u0393\u00FB");
}

// Text goes out at a flush, and in pieces while much of it waits; a console that takes nothing
// more is said at the flush and at the end, and the text after it is dropped, not kept.
TEST(ConsoleTextBuffer, WritesAtAFlushAndSaysWhatDidNotGoOut) {
  RecordingConsole console;
  ConsoleTextBuffer buffer(console);
  std::ostream out(&buffer);
  out << "row\n";
  EXPECT_TRUE(console.writes.empty());
  for (int k = 0; k < 2000; ++k) out << "row " << k << '\n';
  EXPECT_FALSE(console.writes.empty());
  out << std::flush;
  EXPECT_TRUE(out.good());
  const std::size_t before = console.shown.size();
  console.refuses = true;
  out << "lost\n" << std::flush;
  EXPECT_FALSE(out.good());
  EXPECT_TRUE(buffer.Lost());
  EXPECT_FALSE(buffer.Finish());
  EXPECT_EQ(console.shown.size(), before + 6);
}

}  // namespace
