// The places that perform a file operation whose failure ends the run, each with its own number
// for the runtime-error message.
#pragma once

#include "hostfiles/runtime_error.h"

namespace call_site {
constexpr CodeLocation kReadConfig{0x0001, 0x0010};
constexpr CodeLocation kCloseConfig{0x0001, 0x0020};
constexpr CodeLocation kUsersAtEnd{0x0002, 0x0010};
constexpr CodeLocation kIndexPosition{0x0002, 0x0020};
constexpr CodeLocation kSeekUser{0x0002, 0x0030};
constexpr CodeLocation kSeekIndex{0x0002, 0x0040};
constexpr CodeLocation kWriteUser{0x0002, 0x0050};
constexpr CodeLocation kWriteIndex{0x0002, 0x0060};
constexpr CodeLocation kCloseUsers{0x0002, 0x0070};
constexpr CodeLocation kCloseIndex{0x0002, 0x0080};
}  // namespace call_site
