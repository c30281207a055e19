/*
 * Formats the message of a failed run.
 */
#include "process/runtime_error.h"

#include <cstdio>

std::string RuntimeErrorText(int error, CodeLocation where) {
  char text[64];
  // The remainder keeps three digits: 5 prints as 005, 1005 too.
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n",
                static_cast<unsigned>(error) % 1000u, static_cast<unsigned>(where.segment),
                static_cast<unsigned>(where.offset));
  return text;
}
