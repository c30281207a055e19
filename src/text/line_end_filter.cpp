/*
 * Removes the CR of each CR LF on the way to another buffer, even when the pair is split between
 * two writes. Text between CRs goes on in blocks, and single characters from overflow take the
 * same path through xsputn. heldCr_ carries a CR from the end of one write to the next, so Finish
 * must follow the last write.
 */
#include "text/line_end_filter.h"

#include <cstring>

bool LineEndFilter::Pass(const char* bytes, std::streamsize count) {
  return count == 0 || sink_->sputn(bytes, count) == count;
}

std::streamsize LineEndFilter::xsputn(const char* bytes, std::streamsize count) {
  if (count <= 0) return 0;
  if (heldCr_) {
    // The held CR is dropped if this write starts with its LF; otherwise it must go out before the
    // new bytes to keep the order.
    if (bytes[0] != '\n' && !Pass("\r", 1)) return 0;
    heldCr_ = false;
  }
  const char* next = bytes;
  const char* const end = bytes + count;
  while (next < end) {
    const void* found = std::memchr(next, '\r', static_cast<std::size_t>(end - next));
    const char* cr = found != nullptr ? static_cast<const char*>(found) : end;
    if (!Pass(next, cr - next)) return next - bytes;
    if (cr == end) break;
    next = cr + 1;
    if (next == end) {
      heldCr_ = true;  // whether an LF follows shows only with the next bytes
    } else if (*next != '\n' && !Pass("\r", 1)) {
      return cr - bytes;
    }
  }
  return count;
}

LineEndFilter::int_type LineEndFilter::overflow(int_type byte) {
  if (traits_type::eq_int_type(byte, traits_type::eof())) return traits_type::not_eof(byte);
  const char c = traits_type::to_char_type(byte);
  return xsputn(&c, 1) == 1 ? byte : traits_type::eof();
}

int LineEndFilter::sync() { return sink_->pubsync() == 0 ? 0 : -1; }

bool LineEndFilter::Finish() {
  if (heldCr_) {
    heldCr_ = false;
    if (!Pass("\r", 1)) return false;
  }
  return sync() == 0;
}
