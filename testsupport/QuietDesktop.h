#pragma once

namespace testsupport {

// Puts the tests' stand-in for the desktop's opener (testsupport/desktop)
// first on PATH, for the test process and every program it starts: a
// document the code under test shows with the desktop's program opens no
// window. Every test binary's main() calls it first.
void quietDesktop();

} // namespace testsupport
