/*
 * Turns a console into text, so that what two watchers saw can be compared as strings and printed
 * when a test fails.
 */
#include "support/frames.h"

Frame FrameOf(const Console& console) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string frame;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      frame += static_cast<char>(console.At(column, row).character);
    }
    frame += ' ';
    for (int column = 1; column <= kScreenColumns; ++column) {
      // High half first, so attribute 0x1E reads "1E" and each row has 160 digits after its 80
      // characters.
      frame += kHex[console.At(column, row).attribute >> 4];
      frame += kHex[console.At(column, row).attribute & 15];
    }
    frame += '\n';
  }
  return frame + "cursor " + std::to_string(console.CursorColumn()) + "," +
         std::to_string(console.CursorRow()) + ", attribute " +
         std::to_string(console.CurrentAttribute()) + "\n";
}

std::string FrameDifference(const FrameWatcher& actual, const FrameWatcher& expected) {
  for (std::size_t k = 0; k < actual.frames.size() && k < expected.frames.size(); ++k) {
    if (actual.frames[k] != expected.frames[k]) {
      return "frame " + std::to_string(k) + ":\n" + actual.frames[k] + "expected:\n" +
             expected.frames[k];
    }
  }
  // The loop stops at the shorter list, so a differing frame is reported before a difference in
  // count.
  if (actual.frames.size() == expected.frames.size()) return "";
  return std::to_string(actual.frames.size()) + " frames, expected " +
         std::to_string(expected.frames.size());
}
