// The file operations whose failure ends a run, and the place each has in the runtime-error
// message, so the message tells them apart.
#pragma once

#include "process/runtime_error.h"
#include "userbase/file_step.h"

CodeLocation CallSite(FileStep step);
