// <windows.h> as every file of the Windows layer includes it: without min and max
// macros and without the rarely used parts. Only windows_* files include this.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
