#pragma once

// Keshal (libkeshal.so), the keyboard filter of the testing client: its one
// entry point, looked up by name when the library is loaded by hand.

#define KESHAL_EXPORT extern "C" __attribute__((visibility("default")))

// True when this call installed the filter: the block of this user's display
// is ours and at least one combination is grabbed. Without a display nothing
// can be filtered, so the answer is False and no block is left taken.
KESHAL_EXPORT bool SetHook();
