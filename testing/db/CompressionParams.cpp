/*
 * Defines the fixed prefix and scrambler settings of compressed blobs.
 */
#include "CompressionParams.h"

const TCompressionParams CompressionParams = {
    QByteArrayLiteral("ZIP\r\n"),
    0x5A3C9E17u,
    4096,
};
