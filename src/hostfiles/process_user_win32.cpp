// Working as the owner of the user base on Windows: there is no such switch, so nothing changes.
#include "hostfiles/windows_files.h"

#include "hostfiles/record_file.h"

int WorkAsOwnerOf(HANDLE, OwnerStep*) { return file_error::kNone; }
