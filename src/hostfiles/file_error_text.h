// What a DOS-family error number of the file seam means, in a few words, for messages.
#pragma once

#include <string>

// "file not found", "access denied", ...; "system error" for a number without a meaning here.
const char* FileErrorMeaning(int error);

// "error 5: access denied": the number and its meaning, as the programs' messages name an error.
std::string FileErrorText(int error);

// "access denied (error 5)": the meaning and then the number, as a reason after a file's name.
std::string FileErrorReason(int error);
