#include "screen/process_console.h"
// (being written)
