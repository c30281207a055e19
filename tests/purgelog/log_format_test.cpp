/*
 * Checks the log's text format at two levels: EscapedText and UnescapedText turn the bytes of one
 * field into text and back, and LogLine and ParseLogLine do the same for whole entries. What is
 * written must read back to the same value, and malformed lines must be refused with a reason.
 * Deletion and Start make filled entries that the round trip copies and changes, and Fields
 * flattens an entry so that two can be compared at once. AppendDeleteLine is held to the bytes of
 * LogLine, so a change to the delete line has to be made in both.
 */
#include "purgelog/log_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Each case is checked both ways, so the table fixes the stored form as well as the round trip.
// Tab, line feed, carriage return, backslash and NUL get a backslash form; the other control and
// high bytes here become the UTF-8 of a glyph, such as C3 BC for byte 0x81.
TEST(LogFormat, TextsAreGlyphsWithTheBytesThatCouldSplitALineEscaped) {
  const struct {
    std::string bytes;
    std::string field;
  } cases[] = {
      {"Mike Lindqvist", "Mike Lindqvist"},
      {"a\tb", "a\\tb"},
      {"a\nb\rc", "a\\nb\\rc"},
      {"C:\\TW\\", "C:\\\\TW\\\\"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x01\x1B\x7F", "\xE2\x98\xBA\xE2\x86\x90\xE2\x8C\x82"},  // their glyphs
      {"\x81\xFE\xFF", "\xC3\xBC\xE2\x96\xA0\xC2\xA0"},
      {"@X0101@015", "@X0101@015"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(EscapedText(c.bytes), c.field);
    std::string back;
    ASSERT_TRUE(UnescapedText(c.field, &back));
    EXPECT_EQ(back, c.bytes);
  }
}

// A text field reads only in the one form the writer gives each byte: not the glyph of a byte it
// escapes, not a longer UTF-8 form of a glyph or of a plain byte, not a raw control byte.
TEST(LogFormat, ATextFieldReadsOnlyInTheWritersOwnForm) {
  // C1 81 and E0 81 81 would both give 0x41, the letter A, in a decoder that does not insist on
  // the shortest form. ED A0 80 encodes a surrogate, C3 breaks off after its lead byte, and the
  // last escape has one hex digit of two. A second spelling would let two different lines stand
  // for one entry.
  for (const std::string field : {"\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\xAA",  // tab, LF, CR
                                  "\xC1\x81", "\xE0\x81\x81", "\xC3", "a\x7F", "a\tb",
                                  "\\q", "\\x0", "\xED\xA0\x80"}) {
    std::string bytes;
    EXPECT_FALSE(UnescapedText(field, &bytes)) << field;
  }
}

TEST(LogFormat, EveryByteReadsBackAsItselfAndNoneSplitsALineOrAField) {
  std::string all;
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    all += byte;
    const std::string field = EscapedText(byte);
    EXPECT_EQ(field.find_first_of("\t\n\r"), std::string::npos) << c;
    std::string back;
    ASSERT_TRUE(UnescapedText(field, &back)) << c;
    EXPECT_EQ(back, byte) << c;
  }
  std::string back;
  ASSERT_TRUE(UnescapedText(EscapedText(all), &back));
  EXPECT_EQ(back, all);
  // Each byte at each place among plain ones is written as on its own (plain runs are taken
  // several bytes at a time).
  const std::string plain = "Mike Lindqvist, 1";
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    // The bound includes plain.size(), so the byte also stands after the last plain one: 17 plain
    // bytes give 18 places. A plain run copied one byte too far or too short shows up with its
    // place.
    for (std::size_t at = 0; at <= plain.size(); ++at) {
      const std::string text = plain.substr(0, at) + byte + plain.substr(at);
      EXPECT_EQ(EscapedText(text), plain.substr(0, at) + EscapedText(byte) + plain.substr(at))
          << c << " at " << at;
    }
  }
}

TEST(LogFormat, AFieldThatNoTextGivesIsRefused) {
  // Byte 1 is refused both as a hex escape and raw, since the writer gives it a glyph. The euro
  // sign and the four-byte character are valid UTF-8 but no byte's glyph, while E2 98 and 80 are
  // only pieces of a sequence.
  for (const std::string field :
       {"\\", "\\q", "\\x01", "a\\x0", "\x01", "\x7F", "\xE2\x98", "\xE2\x82\xAC" /* euro */,
        "\xF0\x9F\x98\x80", "\x80"}) {
    std::string bytes;
    EXPECT_FALSE(UnescapedText(field, &bytes)) << field;
  }
}

LogEntry Deletion() {
  LogEntry entry;
  entry.run = 7;
  entry.event = LogEvent::kDelete;
  entry.record = 1234;
  entry.name = "Tab\there\nand a \\ too";
  entry.lastCall = "06-15-98";
  entry.inactiveDays = 10417;
  entry.statusWord = 65535;
  entry.deletedFlag = 0;
  return entry;
}

// Serves the two events that open a run. Their lines differ in the last field: a purge ends with
// its day count, an undo with the number of the run it undoes. The other of the two must stay 0,
// because a field that the line lacks reads back as 0 and Fields compares both.
LogEntry Start(LogEvent event) {
  LogEntry entry;
  entry.run = 3;
  entry.event = event;
  entry.format = "dormcut-log-1";
  entry.started = "2026-12-22 04:00:01";
  entry.version = "0.30";
  entry.hostPath = "C:\\BBS";
  entry.dataPath = "C:\\BBS\\DATA\\";
  entry.daysThreshold = event == LogEvent::kPurge ? 90 : 0;
  entry.undoneRun = event == LogEvent::kUndo ? 2 : 0;
  return entry;
}

// The fields of an entry that its line holds, as one text to compare.
std::string Fields(const LogEntry& e) {
  // Takes in the fields that an event's line does not hold as well, so a value set on the wrong
  // kind of entry makes the round trip fail. A field added to LogEntry has to be added here, or
  // its loss goes unnoticed.
  return std::to_string(e.run) + "|" + LogEventWord(e.event) + "|" + e.format + "|" + e.started +
         "|" + e.version + "|" + e.hostPath + "|" + e.dataPath + "|" +
         std::to_string(e.daysThreshold) + "|" + std::to_string(e.undoneRun) + "|" +
         std::to_string(e.record) + "|" + e.name + "|" + e.lastCall + "|" +
         std::to_string(e.inactiveDays) + "|" + std::to_string(e.statusWord) + "|" +
         std::to_string(e.deletedFlag) + "|" + e.reason + "|" + std::to_string(e.scanned) + "|" +
         std::to_string(e.deleted) + "|" + std::to_string(e.alreadyDeleted) + "|" +
         std::to_string(e.restored) + "|" + std::to_string(e.left) + "|" + e.how + "|" + e.keep +
         "|" + std::to_string(e.tornBytes) + "|" + std::to_string(e.leftLocked) + "|" +
         std::to_string(e.calledAfterToday) + "|" + e.maxDelete + "|" +
         std::to_string(e.maxDeleteAllowed);
}

TEST(LogFormat, EveryLineReadsBackToTheSameFields) {
  std::vector<LogEntry> entries = {Start(LogEvent::kPurge), Deletion(), Start(LogEvent::kUndo)};
  LogEntry keeping = Start(LogEvent::kPurge);
  // Tabs part the words of the keep list. They are escaped like the tabs of a name, so the whole
  // list takes one field of the line.
  keeping.keep = "#0\tSysop\t\x81ller \\";
  entries.push_back(keeping);
  LogEntry braked = keeping;
  braked.maxDelete = "10%";
  braked.maxDeleteAllowed = 672;
  entries.push_back(braked);
  braked.keep.clear();
  braked.maxDelete = "500";
  braked.maxDeleteAllowed = 500;
  entries.push_back(braked);
  LogEntry locked = Deletion();
  locked.event = LogEvent::kLocked;
  // A locked line holds just the record and the name. What Deletion set beyond these has to be
  // cleared, or Fields would find a difference that the line cannot carry; deletedFlag is 0
  // already.
  locked.lastCall.clear();
  locked.inactiveDays = locked.statusWord = 0;
  entries.push_back(locked);
  LogEntry changed = locked;
  changed.event = LogEvent::kChanged;
  entries.push_back(changed);
  LogEntry end;
  end.run = 7;
  end.event = LogEvent::kEnd;
  end.scanned = 200000;
  end.deleted = 199999;
  end.alreadyDeleted = 1;
  // The reader takes only endings it knows, so a new one must be added to ParseLogLine before a
  // run may write it. The error number belongs to the ending and has three digits.
  for (const char* how : {"complete", "read-failure", "runtime-error 101", "break",
                          "output-error", "recovered"}) {
    end.how = how;
    entries.push_back(end);
  }
  end.leftLocked = 3;
  end.calledAfterToday = 12;  // written only when there are such users
  entries.push_back(end);
  LogEntry restore = locked;
  restore.event = LogEvent::kRestore;
  restore.statusWord = 16;
  entries.push_back(restore);
  LogEntry leave = locked;
  leave.event = LogEvent::kLeave;
  leave.reason = "already restored (run 9)";
  entries.push_back(leave);
  LogEntry undone;
  undone.run = 8;
  undone.event = LogEvent::kUndone;
  undone.restored = 5;
  undone.left = 2;
  // An undo that fails writes "error 005" where a purge writes "runtime-error 101"; the reader
  // refuses the purge's form on an undone line.
  for (const char* how : {"complete", "break", "error 005", "output-error", "recovered"}) {
    undone.how = how;
    entries.push_back(undone);
  }
  LogEntry unfinished = leave;
  unfinished.event = LogEvent::kUnfinished;
  unfinished.reason = "changed since";
  entries.push_back(unfinished);
  LogEntry torn;
  torn.run = 9;
  torn.event = LogEvent::kTorn;
  torn.tornBytes = 37;
  entries.push_back(torn);

  for (const LogEntry& entry : entries) {
    const std::string line = LogLine(entry);
    SCOPED_TRACE(line);
    ASSERT_EQ(line.back(), '\n');
    // The first line feed is also the last byte, so the entry gave exactly one line even where its
    // name holds a line feed.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    LogEntry read;
    std::string problem;
    ASSERT_TRUE(ParseLogLine(line.substr(0, line.size() - 1), &read, &problem)) << problem;
    EXPECT_EQ(Fields(read), Fields(entry));
  }
  // Here end still has the loop's last ending, "recovered", and 3 left locked. With 0 called after
  // today the line stops at seven fields, with 12 it has eight; fields are known by their place
  // alone.
  end.calledAfterToday = 0;
  EXPECT_EQ(LogLine(end), "7\tend\t200000\t199999\t1\trecovered\t3\n");
  end.calledAfterToday = 12;
  EXPECT_EQ(LogLine(end), "7\tend\t200000\t199999\t1\trecovered\t3\t12\n");
  EXPECT_EQ(LogLine(Deletion()),
            "7\tdelete\t1234\tTab\\there\\nand a \\\\ too\t06-15-98\t10417\t65535\t0\n");
  // A purge that keeps nobody writes no keep field; one that keeps writes its words.
  const std::string start = "3\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\\\\BBS\t"
                            "C:\\\\BBS\\\\DATA\\\\\t90";
  EXPECT_EQ(LogLine(Start(LogEvent::kPurge)), start + "\n");
  EXPECT_EQ(LogLine(keeping), start + "\t#0\\tSysop\\t\xC3\xBCller \\\\\n");
}

// A purge's brake is the last word of its KEEP field, so that the line has the fields of a purge
// that kept users, which every reader of the format reads; the brake reads apart from the keep
// list. A last word that is not the brake's exactly as written stays a word of the list.
TEST(LogLine, APurgesBrakeIsTheLastWordOfItsKeepField) {
  const std::string start = "3\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\t/d/\t90\t";
  const struct {
    // As it stands in the line, still escaped; keep has the real tabs and lacks the brake if one
    // was recognized.
    std::string field;
    std::string keep;
    std::string maxDelete;
    int32_t allowed;
  } cases[] = {
      {"#max-delete 10% 672", "", "10%", 672},
      {"#0\\t#max-delete 500 500", "#0", "500", 500},
      {"#0\\tSysop\\t#max-delete 0% 0", "#0\tSysop", "0%", 0},
      {"#max-delete 100% 2147483647", "", "100%", 2147483647},
      {"#max-delete 101% 5", "#max-delete 101% 5", "", 0},
      {"#max-delete 010% 5", "#max-delete 010% 5", "", 0},
      {"#max-delete 10% 05", "#max-delete 10% 05", "", 0},
      {"#max-delete 10%", "#max-delete 10%", "", 0},
      {"#max-delete 10% 5 6", "#max-delete 10% 5 6", "", 0},
      {"#max-delete 10% 5\\t#0", "#max-delete 10% 5\t#0", "", 0},
      {"\\t#max-delete 1 1", "\t#max-delete 1 1", "", 0},
  };
  // The percentage goes up to 100 and a leading zero is not taken, so 101%, 010% and 05 leave the
  // words in the list. The case that begins with a tab stays whole too: read as an empty list and
  // a brake, it would be written back without that tab and fail the comparison with the line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string line = start + c.field;
    LogEntry entry;
    std::string problem;
    ASSERT_TRUE(ParseLogLine(line, &entry, &problem)) << problem;
    EXPECT_EQ(entry.keep, c.keep);
    EXPECT_EQ(entry.maxDelete, c.maxDelete);
    EXPECT_EQ(entry.maxDeleteAllowed, c.allowed);
    EXPECT_EQ(LogLine(entry), line + "\n");
    // Nine fields, as the line of any purge that kept users.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8);
  }
}

// The purge's own writer of its delete lines gives LogLine's line, byte for byte, for names of
// every byte and length and numbers at their bounds, after what the line is appended to.
TEST(LogFormat, ADeleteLineWrittenInPlaceIsLogLinesLine) {
  std::string every;
  // Runs from 255 down to 0, so the first 255 bytes leave out NUL and the 255 from place 1 leave
  // out 0xFF. Name and last call of that case differ at every place, which shows up any mix-up of
  // the two.
  for (int c = 255; c >= 0; --c) every += static_cast<char>(c);
  const struct {
    std::string name;
    std::string lastCall;
    int32_t run, record, days, status, flag;
  } cases[] = {
      {"Mike Lindqvist", "12-01-25", 1, 0, 386, 0, 0},
      {"Tab\there\nand a \\ too", "06-15-98", 2147483647, 2147483647, 32767, 65535, 255},
      {every.substr(0, 255), every.substr(1, 255), 12, 40000, -32768, 16, 1},
      {std::string(255, '\0'), "", 3, 7, -1, 1, 2},
      {"", std::string(255, '\xFF'), 4, 8, 0, 2, 3},
      {every, every, 5, 9, 1, 3, 4},  // longer than any record's field: written all the same
  };
  // Escaping makes fields grow: 255 NUL bytes become 1020 characters, four for each, and 255 bytes
  // of 0xFF become 510.
  for (const auto& c : cases) {
    LogEntry entry;
    entry.run = c.run;
    entry.event = LogEvent::kDelete;
    entry.record = c.record;
    entry.name = c.name;
    entry.lastCall = c.lastCall;
    entry.inactiveDays = c.days;
    entry.statusWord = c.status;
    entry.deletedFlag = c.flag;
    std::string line = "before\n";
    AppendDeleteLine(c.run, c.record, c.name, c.lastCall, c.days, c.status, c.flag, &line);
    EXPECT_EQ(line, "before\n" + LogLine(entry)) << c.run;
  }
}

TEST(LogFormat, ALineThatIsNotExactlyALogLineIsRefusedWithItsReason) {
  // A good line of eight fields that some cases alter. Cutting its last two characters and adding
  // "0" turns the day count 90 into 0, which is refused.
  const std::string purge = "3\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\t/d/\t90";
  const struct {
    std::string line;
    // Compared in full, since the log's readers pass this text on behind the place of the line. A
    // raw carriage return makes the end field unreadable, while an ending that reads well but is
    // unknown is quoted.
    std::string problem;
  } cases[] = {
      {"", "it does not start with a run number"},
      {"0\tend\t1\t0\t0\tcomplete", "it does not start with a run number"},
      {"07\tend\t1\t0\t0\tcomplete", "it does not start with a run number"},
      {"7\tfinish\t1\t0\t0\tcomplete", "its event is not one of the log's"},
      {"7\tend\t1\t0\t0", "end lines have 6 to 8 fields, this one has 5"},
      {"7\tend\t1\t0\t0\tcomplete\t", "the left locked field cannot be read"},
      {"7\tend\t1\t0\t0\tcomplete\t0\t", "the called after today field cannot be read"},
      {"7\tend\t1\t0\t0\tcomplete\t0\t1\t", "end lines have 6 to 8 fields, this one has 9"},
      {"7\tundone\t1\t0\tcomplete\t-1", "the left locked field cannot be read"},
      {"7\tend\t1\t0\t0\tcomplete\r", "the end field cannot be read"},
      {"7\tend\t1\t0\t0\tfinished", "'finished' is not a way the run can end"},
      {"7\tend\t1\t0\t0\truntime-error 1", "'runtime-error 1' is not a way the run can end"},
      {"7\tundone\t1\t0\truntime-error 101", "'runtime-error 101' is not a way the run can end"},
      {"7\tend\t-1\t0\t0\tcomplete", "the scanned field cannot be read"},
      {"7\tend\t1\t+0\t0\tcomplete", "the deleted field cannot be read"},
      {"7\tdelete\t1\tA\t06-15-98\t90\t65536\t0", "the status word field cannot be read"},
      {"7\tdelete\t1\tA\\q\t06-15-98\t90\t16\t0", "the name field cannot be read"},
      {"7\tleave\t1\tA\tgone\\now", "the reason field cannot be read"},
      {"3\tpurge\tdormcut-log-2\t2026-12-22 04:00:01\t0.30\tC:\t/d/\t90",
       "the format 'dormcut-log-2' is not the one this version reads (dormcut-log-1)"},
      {"3\tpurge\tdormcut-log-1\t2026-12-22T04:00:01\t0.30\tC:\t/d/\t90",
       "the start time field cannot be read"},
      {purge.substr(0, purge.size() - 2) + "0", "the day count field cannot be read"},
      {purge + "\tSysop\\q", "the keep list field cannot be read"},
      {purge + "\tSysop\tTwo", "purge lines have 8 or 9 fields, this one has 10"},
      {"3\tpurge\tdormcut-log-1\t2026-12-22 04:00:01\t0.30\tC:\t/d/",
       "purge lines have 8 or 9 fields, this one has 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    LogEntry entry;
    std::string problem;
    EXPECT_FALSE(ParseLogLine(c.line, &entry, &problem));
    EXPECT_EQ(problem, c.problem);
  }
  LogEntry entry;
  std::string problem;
  // The unaltered line has to pass, or the cases built on it might be refused for something other
  // than their change.
  EXPECT_TRUE(ParseLogLine(purge, &entry, &problem)) << problem;
}

}  // namespace
