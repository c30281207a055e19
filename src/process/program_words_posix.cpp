// The words of the command line on POSIX: the arguments as they come.
#include "process/program_words.h"

std::vector<std::string> ProgramWords(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
