// The programs' version, set once in the build (the project's version in CMakeLists.txt).
#pragma once

#include <string_view>

#ifndef DORMCUT_VERSION
#error "DORMCUT_VERSION comes from the build"
#endif

constexpr std::string_view kDormcutVersion = DORMCUT_VERSION;
