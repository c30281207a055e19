// The words of the program's command line after its own name, as UTF-8 text on every system: on
// POSIX the arguments as they come (a UTF-8 locale's bytes), on Windows the command line as the
// system keeps it, in UTF-16, split as the C runtime splits it, so that no character is lost to
// the ANSI code page. A typed name becomes code page 437 where it is matched against the host's
// names (Cp437FromTypedName); a typed path is opened as the characters it holds.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ProgramWords(int argc, char** argv);
