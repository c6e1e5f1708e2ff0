#pragma once

#include <QtGlobal>

#include <functional>

// One zlib stream (RFC 1950) at the best level, compressed block by block on
// worker threads. Each block is a raw deflate stream primed with the 32 KiB
// before it and ended with a sync flush (the last with the final block), so
// the pieces joined behind one zlib header make a single stream that any
// inflater reads; the check value is combined from the blocks' own. The
// compression ratio stays within a fraction of a percent of one stream.
//
// `read` fills up to `max` bytes and returns how many it gave; fewer than
// asked ends the input. `write` takes the output in order. Reading,
// compressing and writing overlap; a bounded number of blocks is in flight,
// so memory stays flat whatever the input's length. An exception from
// `read`, `write` or the compression stops the workers and passes on.
struct DeflateBlocks
{
    int threads = 1;              // workers (at least 1)
    int blockSize = 128 * 1024;   // input bytes per block (at least 32 KiB)
};

void DeflateInBlocks(const std::function<qint64(char* buffer, qint64 max)>& read,
                     const std::function<void(const char* data, qint64 size)>& write, const DeflateBlocks& tuning);
