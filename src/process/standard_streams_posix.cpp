// Standard output and standard error on POSIX: bytes go out as written.
#include "process/standard_streams.h"

struct StandardStreams::Filters {};

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;
