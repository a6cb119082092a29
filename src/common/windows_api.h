#pragma once

// <windows.h> the one way the code includes it: without its min and max
// macros, which break std::min and std::max, and without the rarely used
// parts. Includes nothing on other systems.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif
