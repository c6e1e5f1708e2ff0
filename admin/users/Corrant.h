#pragma once

// The program block of Corrant, the user manager: the start-up sequence, the
// system tables with their cards, the program's structure steps, then the
// main window for the account 0 or only the password change for any other
// user.

#include <memory>

class TMainForm;

// Everything up to the shown window. Without a window (a refused start, a
// failed step, a user other than 0 after his password change) it returns
// False and the program ends; `finished` is set true in the last case only,
// where the run did what it was for.
bool CorrantStart(std::unique_ptr<TMainForm>& form, bool* finished = nullptr);
// The whole program: the start, the message loop, the end. Its exit code:
// 1 for a refused or failed start, as the suite's other programs end.
int CorrantMain();
