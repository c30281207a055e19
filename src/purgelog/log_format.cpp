#include "purgelog/log_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "text/cp437.h"
#include "text/numbers.h"

namespace {

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

enum class FieldKind {
  kText,     // the host's bytes, escaped
  kWord,     // plain ASCII: blank to tilde, without the backslash
  kNumber,   // decimal, within the field's bounds
  kStarted,  // YYYY-MM-DD HH:MM:SS
  kFormat,   // the format's name
};

struct FieldLayout {
  FieldKind kind;
  const char* what;  // for a message
  std::string LogEntry::*text;
  int32_t LogEntry::*number;
  int32_t low;
  int32_t high;
};

FieldLayout Text(const char* what, std::string LogEntry::*member) {
  return {FieldKind::kText, what, member, nullptr, 0, 0};
}
FieldLayout Word(const char* what, std::string LogEntry::*member,
                 FieldKind kind = FieldKind::kWord) {
  return {kind, what, member, nullptr, 0, 0};
}
FieldLayout Number(const char* what, int32_t LogEntry::*member, int32_t low, int32_t high) {
  return {FieldKind::kNumber, what, nullptr, member, low, high};
}

struct LineLayout {
  LogEvent event;
  const char* word;
  std::vector<FieldLayout> fields;
  // How many of the last fields were added in later versions. A line may lack them (the last
  // one first); a missing field reads as 0 or as an empty text. An empty last text is not written.
  std::size_t mayLack = 0;
};

const std::vector<LineLayout>& LineLayouts() {
  static const std::vector<LineLayout> layouts = {
      {LogEvent::kPurge, "purge",
       {Word("format", &LogEntry::format, FieldKind::kFormat),
        Word("start time", &LogEntry::started, FieldKind::kStarted),
        Word("version", &LogEntry::version), Text("host path", &LogEntry::hostPath),
        Text("data directory", &LogEntry::dataPath),
        Number("day count", &LogEntry::daysThreshold, 1, 32767),
        Text("keep list", &LogEntry::keep)},
       1},
      {LogEvent::kDelete, "delete",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name),
        Text("last call", &LogEntry::lastCall),
        Number("days", &LogEntry::inactiveDays, -32768, 32767),
        Number("status word", &LogEntry::statusWord, 0, 65535),
        Number("deletion flag", &LogEntry::deletedFlag, 0, 255)}},
      {LogEvent::kLocked, "locked",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name)}},
      {LogEvent::kChanged, "changed",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name)}},
      {LogEvent::kEnd, "end",
       {Number("scanned", &LogEntry::scanned, 0, kMax32),
        Number("deleted", &LogEntry::deleted, 0, kMax32),
        Number("already deleted", &LogEntry::alreadyDeleted, 0, kMax32),
        Word("end", &LogEntry::how), Number("left locked", &LogEntry::leftLocked, 0, kMax32),
        Number("called after today", &LogEntry::calledAfterToday, 0, kMax32)},
       2},
      {LogEvent::kUndo, "undo",
       {Word("format", &LogEntry::format, FieldKind::kFormat),
        Word("start time", &LogEntry::started, FieldKind::kStarted),
        Word("version", &LogEntry::version), Text("host path", &LogEntry::hostPath),
        Text("data directory", &LogEntry::dataPath),
        Number("run undone", &LogEntry::undoneRun, 1, kMax32)}},
      {LogEvent::kRestore, "restore",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name),
        Number("status word", &LogEntry::statusWord, 0, 65535),
        Number("deletion flag", &LogEntry::deletedFlag, 0, 255)}},
      {LogEvent::kLeave, "leave",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name),
        Word("reason", &LogEntry::reason)}},
      {LogEvent::kUndone, "undone",
       {Number("restored", &LogEntry::restored, 0, kMax32),
        Number("left", &LogEntry::left, 0, kMax32), Word("end", &LogEntry::how),
        Number("left locked", &LogEntry::leftLocked, 0, kMax32)},
       1},
      {LogEvent::kTorn, "torn", {Number("bytes", &LogEntry::tornBytes, 1, kMax32)}},
      {LogEvent::kUnfinished, "unfinished",
       {Number("record", &LogEntry::record, 0, kMax32), Text("name", &LogEntry::name),
        Word("reason", &LogEntry::reason)}},
  };
  return layouts;
}

const LineLayout& LayoutOf(LogEvent event) {
  for (const LineLayout& layout : LineLayouts()) {
    if (layout.event == event) return layout;
  }
  return LineLayouts().front();
}

const char* EscapeOf(uint8_t byte);

// The byte whose glyph is the code point `point` (0x80 and up), or 0 for none. Every glyph lies
// in the Basic Multilingual Plane, so a 64K table answers in one lookup. Bytes that are written
// as escapes (tab, line feed, carriage return) are left out: the writer never writes their
// glyphs, so a field holding one is not valid.
uint8_t GlyphByte(uint32_t point) {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> table(0x10000, 0);
    for (int c = 1; c < 256; ++c) {
      const char16_t glyph = Cp437CodePoint(static_cast<uint8_t>(c));
      if (glyph >= 0x80 && EscapeOf(static_cast<uint8_t>(c)) == nullptr) {
        table[glyph] = static_cast<uint8_t>(c);
      }
    }
    return table;
  }();
  return point < bytes.size() ? bytes[point] : 0;
}

// The escape of a byte that is not written as its glyph, or null.
const char* EscapeOf(uint8_t byte) {
  switch (byte) {
    case '\\': return "\\\\";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case 0: return "\\x00";
    default: return nullptr;
  }
}

bool IsWord(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char* PutNumber(int32_t number, char* out) { return out + DecimalDigits(number, out); }

// The most bytes that one byte of a text takes in a field ("\x00").
constexpr std::size_t kLongestEscape = 4;

// How each byte stands in a text field: itself, its escape or its glyph, in at most four bytes.
struct FieldPiece {
  char bytes[kLongestEscape];
  uint8_t length;
};

const FieldPiece* FieldPieces() {
  static const auto pieces = [] {
    std::array<FieldPiece, 256> table{};
    for (int c = 0; c < 256; ++c) {
      const auto byte = static_cast<uint8_t>(c);
      const char itself = static_cast<char>(c);
      const char* escape = EscapeOf(byte);
      const std::string_view piece = escape != nullptr ? std::string_view(escape)
                                     : byte >= 0x20 && byte < 0x7F ? std::string_view(&itself, 1)
                                                                   : Cp437Glyph(byte);
      std::memcpy(table[c].bytes, piece.data(), piece.size());
      table[c].length = static_cast<uint8_t>(piece.size());
    }
    return table;
  }();
  return pieces.data();
}

// Whether any of the eight bytes in `word` needs escaping in a field: below the blank, 0x7F or
// above, or the backslash. Only the answer is exact: which bytes the arithmetic marks may be
// wrong after the first such byte, so callers go byte by byte once it says yes.
bool AnyToEscape(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  const uint64_t below = (word - 0x20 * kOnes) & ~word;
  const uint64_t above = (word + kOnes) | word;
  const uint64_t backslashes = word ^ ('\\' * kOnes);
  const uint64_t backslash = (backslashes - kOnes) & ~backslashes;
  return ((below | above | backslash) & kHighs) != 0;
}

// Whether a byte is written as itself in a text field: blank to tilde, except the backslash.
bool StandsForItself(uint8_t byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; }

// Decodes one byte of a text field at `at` (a plain ASCII byte, an escape, or the shortest UTF-8
// of a glyph from 0x80 up) and appends it to `bytes`. Returns how many field bytes it used, or 0
// when they are not a valid encoding.
std::size_t ReadFieldByte(const char* at, const char* end, std::string* bytes) {
  const auto lead = static_cast<uint8_t>(*at);
  if (lead == '\\') {
    for (int byte : {int{'\\'}, int{'\t'}, int{'\n'}, int{'\r'}, 0}) {
      const char* escape = EscapeOf(static_cast<uint8_t>(byte));
      const std::size_t length = std::strlen(escape);
      if (static_cast<std::size_t>(end - at) >= length && std::memcmp(at, escape, length) == 0) {
        bytes->push_back(static_cast<char>(byte));
        return length;
      }
    }
    return 0;
  }
  // Bytes below the blank and 0x7F are always written as glyphs or escapes, never as themselves.
  if (lead < 0x80) {
    if (lead < 0x20 || lead == 0x7F) return 0;
    bytes->push_back(static_cast<char>(lead));
    return 1;
  }
  const std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0 || static_cast<std::size_t>(end - at) < length) return 0;
  uint32_t point = lead & (length == 2 ? 0x1Fu : 0x0Fu);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(at[k]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3Fu);
  }
  const uint8_t byte = point >= (length == 2 ? 0x80u : 0x800u) ? GlyphByte(point) : 0;
  if (byte == 0) return 0;
  bytes->push_back(static_cast<char>(byte));
  return length;
}

// Writes a text's bytes in field form at `out`, which must have room for kLongestEscape bytes per
// byte; returns the end of what was written. Plain ASCII, the common case, is copied eight bytes
// at a time.
char* PutEscapedText(std::string_view bytes, char* out) {
  const FieldPiece* pieces = FieldPieces();
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while (at < end) {
    uint64_t word;
    if (end - at >= 8 && (std::memcpy(&word, at, 8), !AnyToEscape(word))) {
      std::memcpy(out, at, 8);
      at += 8;
      out += 8;
      continue;
    }
    const char* stop = std::min(at + 8, end);
    for (; at < stop; ++at) {
      const FieldPiece& piece = pieces[static_cast<uint8_t>(*at)];
      std::memcpy(out, piece.bytes, kLongestEscape);
      out += piece.length;
    }
  }
  return out;
}

// A decimal number as the log writes it: an optional "-", then digits without leading zeros.
bool ReadNumber(std::string_view text, int32_t low, int32_t high, int32_t* value) {
  const bool negative = !text.empty() && text[0] == '-';
  const char* at = text.data() + (negative ? 1 : 0);
  const char* const end = text.data() + text.size();
  const auto length = end - at;
  if (length == 0 || length > 10 || (length > 1 && *at == '0')) return false;
  int64_t number = 0;
  for (; at < end; ++at) {
    const auto digit = static_cast<unsigned>(*at - '0');
    if (digit > 9) return false;
    number = number * 10 + digit;
  }
  if (negative) number = -number;
  if (number < low || number > high || (negative && number == 0)) return false;
  *value = static_cast<int32_t>(number);
  return true;
}

bool IsStartTime(std::string_view text) {
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  if (text.size() != sizeof kShape - 1) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return false;
  }
  return true;
}

// The end word of a failure that names its number: the word, a blank, three digits.
bool IsNumberedEnd(std::string_view how, std::string_view word) {
  if (how.size() != word.size() + 4 || how.substr(0, word.size()) != word) return false;
  return how[word.size()] == ' ' && IsDigit(how[word.size() + 1]) &&
         IsDigit(how[word.size() + 2]) && IsDigit(how[word.size() + 3]);
}

// One field's value: a number, or the text a text or a word field holds.
struct FieldValue {
  int32_t number = 0;
  std::string_view text;
};

// Appends to `line` the line of `run` with `layout`'s word and the field `values`, and its line
// feed. The line is built in place, after reserving room for the longest line those values could
// make.
void AppendLine(int32_t run, const LineLayout& layout, const FieldValue* values,
                std::string* line) {
  constexpr std::size_t kNumberRoom = 11;  // "-2147483648"
  const std::size_t wordLength = std::strlen(layout.word);
  std::size_t room = kNumberRoom + 1 + wordLength + 1;
  for (std::size_t k = 0; k < layout.fields.size(); ++k) {
    room += 1 + (layout.fields[k].kind == FieldKind::kNumber ? kNumberRoom
                 : layout.fields[k].kind == FieldKind::kText
                     ? values[k].text.size() * kLongestEscape
                     : values[k].text.size());
  }
  const std::size_t at = line->size();
  line->resize(at + room);
  char* out = PutNumber(run, &(*line)[at]);
  *out++ = '\t';
  out = std::copy_n(layout.word, wordLength, out);
  std::size_t written = layout.fields.size();
  // Leave out an empty last text, and a last count of 0 when the field before it was also added
  // later (the end line's AFTER, written only when there are such users).
  if ((layout.mayLack > 0 && layout.fields.back().kind == FieldKind::kText &&
       values[written - 1].text.empty()) ||
      (layout.mayLack > 1 && layout.fields.back().kind == FieldKind::kNumber &&
       values[written - 1].number == 0)) {
    --written;
  }
  for (std::size_t k = 0; k < written; ++k) {
    *out++ = '\t';
    switch (layout.fields[k].kind) {
      case FieldKind::kNumber:
        out = PutNumber(values[k].number, out);
        break;
      case FieldKind::kText:
        out = PutEscapedText(values[k].text, out);
        break;
      default:
        out = std::copy(values[k].text.begin(), values[k].text.end(), out);
    }
  }
  *out++ = '\n';
  line->resize(static_cast<std::size_t>(out - line->data()));
}

bool ReadField(const FieldLayout& layout, std::string_view field, LogEntry* entry,
               std::string* problem) {
  bool read = false;
  switch (layout.kind) {
    case FieldKind::kText:
      read = UnescapedText(field, &(entry->*layout.text));
      break;
    case FieldKind::kWord:
      read = IsWord(field);
      break;
    case FieldKind::kStarted:
      read = IsStartTime(field);
      break;
    case FieldKind::kFormat:
      if (field != kLogFormat) {
        *problem = "the format '" + std::string(IsWord(field) ? field : "?") +
                   "' is not the one this version reads (" + std::string(kLogFormat) + ")";
        return false;
      }
      read = true;
      break;
    case FieldKind::kNumber:
      read = ReadNumber(field, layout.low, layout.high, &(entry->*layout.number));
      break;
  }
  if (!read) {
    *problem = std::string("the ") + layout.what + " field cannot be read";
    return false;
  }
  if (layout.kind != FieldKind::kText && layout.kind != FieldKind::kNumber) {
    (entry->*layout.text).assign(field.data(), field.size());
  }
  return true;
}

// The first tab from `at` on, or `end`; eight bytes are tested at a time.
const char* NextTab(const char* at, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  for (; end - at >= 8; at += 8) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    const uint64_t tabs = word ^ ('\t' * kOnes);
    // A high bit set means a tab among the eight, though not always at the marked byte: the
    // byte loop below finds it.
    if (((tabs - kOnes) & ~tabs & kHighs) != 0) break;
  }
  while (at < end && *at != '\t') ++at;
  return at;
}

// The most fields a line of the log has: the run, the event and seven more (a purge's start).
constexpr std::size_t kMostFields = 9;

// The layout of the event word `word`, or null. The words' lengths are computed once; most words
// are then told apart by length and first letter alone.
const LineLayout* LayoutOfWord(std::string_view word) {
  static const std::vector<std::pair<std::string_view, const LineLayout*>> words = [] {
    std::vector<std::pair<std::string_view, const LineLayout*>> known;
    for (const LineLayout& layout : LineLayouts()) known.emplace_back(layout.word, &layout);
    return known;
  }();
  for (const auto& [known, layout] : words) {
    if (word.size() == known.size() && word == known) return layout;
  }
  return nullptr;
}

// Whether a line of `layout` may have `count` fields; else `problem` says how many it should.
bool HasFieldCount(const LineLayout& layout, std::size_t count, std::string* problem) {
  const std::size_t most = layout.fields.size() + 2;
  const std::size_t least = most - layout.mayLack;
  if (count >= least && count <= most) return true;
  *problem = std::string(layout.word) + " lines have " +
             (least == most       ? ""
              : most - least == 1 ? std::to_string(least) + " or "
                                  : std::to_string(least) + " to ") +
             std::to_string(most) + " fields, this one has " + std::to_string(count);
  return false;
}

// Sets every field of `entry` to empty or 0, keeping the texts' capacity, so that reading line
// after line into one entry allocates nothing new for each line.
void ClearEntry(LogEntry* entry) {
  for (std::string* text : {&entry->format, &entry->started, &entry->version, &entry->hostPath,
                            &entry->dataPath, &entry->keep, &entry->maxDelete, &entry->name,
                            &entry->lastCall, &entry->reason, &entry->how}) {
    text->clear();
  }
  for (int32_t* number :
       {&entry->run, &entry->daysThreshold, &entry->maxDeleteAllowed, &entry->undoneRun,
        &entry->record,
        &entry->inactiveDays, &entry->statusWord, &entry->deletedFlag, &entry->tornBytes,
        &entry->scanned, &entry->deleted, &entry->alreadyDeleted, &entry->restored, &entry->left,
        &entry->leftLocked, &entry->calledAfterToday}) {
    *number = 0;
  }
  entry->event = LogEvent::kPurge;
}

// The brake's word at the end of a purge's KEEP field.
constexpr std::string_view kBrakeWord = "#max-delete ";

// The KEEP field of a purge's line: the keep list, then the brake's word when it had a brake.
std::string KeepField(const LogEntry& entry) {
  if (entry.maxDelete.empty()) return entry.keep;
  std::string field = entry.keep;
  if (!field.empty()) field += '\t';
  field += kBrakeWord;
  field += entry.maxDelete + " " + std::to_string(entry.maxDeleteAllowed);
  return field;
}

// When the last word of the KEEP field just read is a brake word exactly as the writer writes
// it, moves it out of the keep list into the brake's own fields.
void ReadBrakeWord(LogEntry* entry) {
  const std::size_t tab = entry->keep.rfind('\t');
  // A tab at the very start would follow an empty keep word, which the writer never writes.
  if (tab == 0) return;
  const std::size_t from = tab == std::string::npos ? 0 : tab + 1;
  const std::string_view word = std::string_view(entry->keep).substr(from);
  if (word.substr(0, kBrakeWord.size()) != kBrakeWord) return;
  const std::string_view rest = word.substr(kBrakeWord.size());
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return;
  std::string_view limit = rest.substr(0, blank);
  const bool share = !limit.empty() && limit.back() == '%';
  if (share) limit.remove_suffix(1);
  int32_t value = 0;
  int32_t allowed = 0;
  if (!ReadNumber(limit, 0, share ? 100 : kMax32, &value) ||
      !ReadNumber(rest.substr(blank + 1), 0, kMax32, &allowed)) {
    return;
  }
  entry->maxDelete = std::string(rest.substr(0, blank));
  entry->maxDeleteAllowed = allowed;
  entry->keep.resize(tab == std::string::npos ? 0 : tab);
}

}  // namespace

const char* LogEventWord(LogEvent event) { return LayoutOf(event).word; }

bool IsRunStart(LogEvent event) { return event == LogEvent::kPurge || event == LogEvent::kUndo; }
bool IsRunEnd(LogEvent event) { return event == LogEvent::kEnd || event == LogEvent::kUndone; }
bool IsUndoLine(LogEvent event) {
  return event == LogEvent::kUndo || event == LogEvent::kRestore || event == LogEvent::kLeave ||
         event == LogEvent::kUndone;
}
bool IsRecoveryLine(LogEvent event) {
  return event == LogEvent::kTorn || event == LogEvent::kUnfinished;
}

std::string EscapedText(std::string_view bytes) {
  std::string field;
  AppendEscapedText(bytes, &field);
  return field;
}

void AppendEscapedText(std::string_view bytes, std::string* field) {
  const std::size_t at = field->size();
  field->resize(at + bytes.size() * kLongestEscape);
  const char* end = PutEscapedText(bytes, &(*field)[at]);
  field->resize(static_cast<std::size_t>(end - field->data()));
}

bool UnescapedText(std::string_view field, std::string* bytes) {
  bytes->clear();
  const char* at = field.data();
  const char* end = at + field.size();
  while (at < end) {
    // Most texts are plain ASCII: a run of bytes that stand for themselves, found eight at a
    // time, goes in whole.
    const char* plain = at;
    uint64_t word;
    while (end - plain >= 8 && (std::memcpy(&word, plain, 8), !AnyToEscape(word))) plain += 8;
    while (plain < end && StandsForItself(static_cast<uint8_t>(*plain))) ++plain;
    bytes->append(at, static_cast<std::size_t>(plain - at));
    at = plain;
    if (at == end) break;
    const std::size_t length = ReadFieldByte(at, end, bytes);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string LogLine(const LogEntry& entry) {
  const LineLayout& layout = LayoutOf(entry.event);
  std::vector<FieldValue> values(layout.fields.size());
  const std::string keep = entry.event == LogEvent::kPurge ? KeepField(entry) : std::string();
  for (std::size_t k = 0; k < values.size(); ++k) {
    const FieldLayout& field = layout.fields[k];
    if (field.kind == FieldKind::kNumber) {
      values[k].number = entry.*field.number;
    } else {
      values[k].text = field.text == &LogEntry::keep ? keep : entry.*field.text;
    }
  }
  std::string line;
  AppendLine(entry.run, layout, values.data(), &line);
  return line;
}

void AppendDeleteLine(int32_t run, int32_t record, std::string_view name,
                      std::string_view lastCall, int32_t inactiveDays, int32_t statusWord,
                      int32_t deletedFlag, std::string* line) {
  const FieldValue values[] = {{record, {}},       {0, name},         {0, lastCall},
                               {inactiveDays, {}}, {statusWord, {}}, {deletedFlag, {}}};
  AppendLine(run, LayoutOf(LogEvent::kDelete), values, line);
}

bool ParseLogLine(std::string_view line, LogEntry* entry, std::string* problem) {
  // The fields, as pointers into the line. No valid line has more than kMostFields; extra fields
  // are only counted, to report the error. The arrays are not cleared: a line's own fields are
  // set before they are read.
  const char* starts[kMostFields];
  const char* ends[kMostFields];
  std::size_t count = 0;
  const char* from = line.data();
  const char* const end = from + line.size();
  for (;;) {
    const char* tab = NextTab(from, end);
    if (count < kMostFields) {
      starts[count] = from;
      ends[count] = tab;
    }
    ++count;
    if (tab == end) break;
    from = tab + 1;
  }
  const auto field = [&](std::size_t k) {
    return std::string_view(starts[k], static_cast<std::size_t>(ends[k] - starts[k]));
  };
  ClearEntry(entry);
  if (!ReadNumber(field(0), 1, kMax32, &entry->run)) {
    *problem = "it does not start with a run number";
    return false;
  }
  const LineLayout* layout = count > 1 ? LayoutOfWord(field(1)) : nullptr;
  if (layout == nullptr) {
    *problem = "its event is not one of the log's";
    return false;
  }
  entry->event = layout->event;
  if (!HasFieldCount(*layout, count, problem)) return false;
  for (std::size_t i = 0; i + 2 < count; ++i) {
    if (!ReadField(layout->fields[i], field(i + 2), entry, problem)) return false;
  }
  if (entry->event == LogEvent::kPurge) ReadBrakeWord(entry);
  if ((entry->event == LogEvent::kEnd && !IsPurgeEnd(entry->how)) ||
      (entry->event == LogEvent::kUndone && !IsUndoEnd(entry->how))) {
    *problem = "'" + entry->how + "' is not a way the run can end";
    return false;
  }
  return true;
}

bool IsPurgeEnd(std::string_view how) {
  LoggedEnd end;
  return ReadLoggedEnd(LogEvent::kEnd, how, &end);
}

bool IsUndoEnd(std::string_view how) {
  LoggedEnd end;
  return ReadLoggedEnd(LogEvent::kUndone, how, &end);
}

bool ReadLoggedEnd(LogEvent event, std::string_view how, LoggedEnd* end) {
  if (event != LogEvent::kEnd && event != LogEvent::kUndone) return false;
  const bool purge = event == LogEvent::kEnd;
  if (how == "complete") {
    *end = LoggedEnd::kComplete;
  } else if (how == "break") {
    *end = LoggedEnd::kBreak;
  } else if (how == "output-error") {
    *end = LoggedEnd::kOutputError;
  } else if (how == "recovered") {
    *end = LoggedEnd::kRecovered;
  } else if (purge && how == "read-failure") {
    *end = LoggedEnd::kReadFailure;
  } else if (IsNumberedEnd(how, purge ? "runtime-error" : "error")) {
    *end = LoggedEnd::kFileError;
  } else {
    return false;
  }
  return true;
}
