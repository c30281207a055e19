// The system's error numbers on Windows turned into the DOS family's: the DOS numbers up to 88
// keep their meaning, the drive's critical errors become 150 to 162, and no other number passes
// through as it is.
#pragma once

int FileErrorFromSystemError(unsigned long error);
