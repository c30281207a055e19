// Fuzz target of the date readers: InactiveDaysBetween of any two texts never fails and agrees
// with the reading rules (the first 80 characters, fields at 1-2, 4-5 and 7-8, a leading "0"
// dropped, TextToInt kept in 16 bits, the last call's two-digit year taken in the 100 years up to
// one year after today's, the difference held in 16 bits); and for real dates, today's text
// against the text of a date k days earlier gives exactly k.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dates/inactivity.h"
#include "fuzz/fuzz_check.h"
#include "text/numbers.h"
#include "text/short_text.h"

namespace {

int32_t FieldByTheRules(std::string_view text, std::size_t from) {
  std::string_view field = from <= text.size() ? text.substr(from - 1, 2) : std::string_view();
  if (!field.empty() && field[0] == '0') field.remove_prefix(1);
  return Low16(TextToInt(field));
}

int16_t DaysBetweenByTheRules(std::string_view today, std::string_view lastCall) {
  today = today.substr(0, std::min<std::size_t>(today.size(), 80));
  lastCall = lastCall.substr(0, std::min<std::size_t>(lastCall.size(), 80));
  const int32_t todayYear = FieldByTheRules(today, 7);
  const int32_t lastYear = FieldByTheRules(lastCall, 7);
  // A year field that is no two-digit year is taken as it stands.
  int32_t year = lastYear;
  for (int32_t candidate : {lastYear - 100, lastYear, lastYear + 100}) {
    if (candidate >= todayYear - 98 && candidate <= todayYear + 1) year = candidate;
  }
  const int64_t days =
      int64_t{DayNumber(FieldByTheRules(today, 1), FieldByTheRules(today, 4), todayYear)} -
      DayNumber(FieldByTheRules(lastCall, 1), FieldByTheRules(lastCall, 4), year);
  return static_cast<int16_t>(std::clamp<int64_t>(days, -32768, 32767));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte splits the rest into today's text and the last call's.
  const std::size_t todayLength = std::min<std::size_t>(data[0], size - 1);
  const std::string_view today(reinterpret_cast<const char*>(data + 1), todayLength);
  const std::string_view lastCall(reinterpret_cast<const char*>(data + 1 + todayLength),
                                  size - 1 - todayLength);
  const ShortText todayText(today);
  const ShortText lastCallText(lastCall);
  const int16_t days = InactiveDaysBetween(todayText.View(), lastCallText.View());
  FUZZ_CHECK(days == DaysBetweenByTheRules(todayText.View(), lastCallText.View()));
  FUZZ_CHECK(InactivityClock(todayText.View()).DaysSince(lastCallText.View()) == days);

  // Real dates: today in 2000 to 2099, the last call k days before it.
  if (size >= 6) {
    uint16_t dayOfCentury;
    int32_t k;
    std::memcpy(&dayOfCentury, data, sizeof dayOfCentury);
    std::memcpy(&k, data + 2, sizeof k);
    const int32_t todayNumber = DayNumber(1, 1, 2000) + dayOfCentury % 36525;
    k %= 40000;
    const CalendarDate now = DateOfDayNumber(todayNumber);
    const CalendarDate then = DateOfDayNumber(todayNumber - k);
    const ShortText nowText = TodayText(now);
    FUZZ_CHECK(nowText.Length() == 8 && nowText.At(3) == '-' && nowText.At(6) == '-');
    if (then.year >= now.year - 98 && then.year <= now.year + 1) {
      const int16_t expected = static_cast<int16_t>(std::clamp<int32_t>(k, -32768, 32767));
      FUZZ_CHECK(InactiveDaysBetween(nowText.View(), TodayText(then).View()) == expected);
    }
  }

  // Any calendar date makes a text without failing.
  if (size >= 6) {
    CalendarDate any;
    std::memcpy(&any.year, data, 2);
    std::memcpy(&any.month, data + 2, 2);
    std::memcpy(&any.day, data + 4, 2);
    FUZZ_CHECK(TodayText(any).Length() <= 80);
  }
  return 0;
}
