// The system's error numbers on POSIX turned into the DOS family's, so that a number keeps its
// meaning in a message or an exit status: no errno passes through as it is.
#pragma once

// What the failed call was doing; an input/output error means a read or a write fault by it.
enum class SystemCall { kRead, kWrite, kOther };

int FileErrorFromErrno(int error, SystemCall call);
