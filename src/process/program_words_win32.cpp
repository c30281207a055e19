// The words of the command line on Windows: the system's UTF-16 command line split into its
// words (CommandLineToArgvW, the C runtime's rules for quotes and backslashes), each in UTF-8.
// The arguments the C runtime gives main are in the ANSI code page, which has no room for most
// characters; they serve only where the system gives no command line.
#include <windows.h>
#include <shellapi.h>

#include "process/program_words.h"

namespace {

std::string Utf8(const wchar_t* word) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, word, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return std::string();
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, word, -1, &text[0], bytes, nullptr, nullptr);
  text.pop_back();  // its NUL
  return text;
}

}  // namespace

std::vector<std::string> ProgramWords(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> words;
  for (int i = 1; i < count; ++i) words.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return words;
}
