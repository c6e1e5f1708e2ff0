#pragma once

// X servers and clients for the keyboard filter's tests: a private Xvfb, so
// that no test ever grabs keys on a developer's desktop, and a second client
// that tries grabs of its own.
#include "testsupport/ScratchXServer.h"

// gtest before the X headers: X.h defines None, a type name of gtest's.
#include <gtest/gtest.h>

#include "testsupport/XClient.h"

using testsupport::ScratchXServer;

// Another client of the same server: can it grab a combination on the root
// window?
using testsupport::OtherClient;
