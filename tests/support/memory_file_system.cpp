#include "support/memory_file_system.h"
