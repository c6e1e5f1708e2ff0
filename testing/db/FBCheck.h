#pragma once

// The start-up check of the database client library: programs call FBCheck()
// first thing after creating the application, before any window exists.

// True when the client library loads.
bool ClientLibraryLoads();

// When the client library cannot be loaded: the error box, then the process
// ends at once with exit code 0.
void FBCheck();

inline constexpr char16_t FBCheckMessage[] = u"Ошибка загрузки системной библиотека gds32.dll.";
