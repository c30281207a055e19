// The end of a run whose file operation failed where the program does not test it: the message
// "Runtime error NNN at SSSS:OOOO." and the error number as the exit status.
#pragma once

#include <cstdint>
#include <string>

// Where an untested operation failed: a fixed number for each place in the program that performs
// one, so the message tells the operations apart.
struct CodeLocation {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// "Runtime error " + three digits + " at " + SSSS:OOOO in upper-case hexadecimal + "." + CR LF.
std::string RuntimeErrorText(int error, CodeLocation where);
