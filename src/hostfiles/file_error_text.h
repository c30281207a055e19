// What a DOS-family error number of the file seam means, in a few words, for messages.
#pragma once

// "file not found", "access denied", ...; "system error" for a number without a meaning here.
const char* FileErrorMeaning(int error);
