#pragma once

#include <QString>

// The start-up check of the database client library: programs call FBCheck()
// first thing after creating the application, before any window exists.

// True when the client library loads.
bool ClientLibraryLoads();

// When the client library cannot be loaded: the error box, then the process
// ends at once with exit code 0.
void FBCheck();

// The box names the client library the programs load.
QString FBCheckMessage();
