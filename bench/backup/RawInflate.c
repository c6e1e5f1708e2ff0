/* The reference for unpacking: a plain C program that inflates the zlib
   stream behind an archive's 58-byte header with zlib, in 128 KiB blocks,
   into a file, and nothing else.
     bench_backup_inflate <archive> <output> */
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>

enum { HEADER = 58, CHUNK = 128 * 1024 };

int main(int argc, char** argv)
{
    static unsigned char in[CHUNK], out[CHUNK];
    FILE* src;
    FILE* dst;
    z_stream zs = {0};
    int ret = Z_OK;
    if (argc != 3) {
        fprintf(stderr, "usage: %s <archive> <output>\n", argv[0]);
        return 2;
    }
    src = fopen(argv[1], "rb");
    dst = fopen(argv[2], "wb");
    if (!src || !dst || fseek(src, HEADER, SEEK_SET) != 0 || inflateInit(&zs) != Z_OK) {
        fprintf(stderr, "cannot open the files\n");
        return 2;
    }
    while (ret != Z_STREAM_END) {
        zs.avail_in = (uInt)fread(in, 1, CHUNK, src);
        if (zs.avail_in == 0) {
            fprintf(stderr, "the stream ends early\n");
            return 1;
        }
        zs.next_in = in;
        do {
            zs.next_out = out;
            zs.avail_out = CHUNK;
            ret = inflate(&zs, Z_NO_FLUSH);
            if (ret != Z_OK && ret != Z_STREAM_END) {
                fprintf(stderr, "inflate: %d\n", ret);
                return 1;
            }
            if (fwrite(out, 1, CHUNK - zs.avail_out, dst) != CHUNK - zs.avail_out) {
                fprintf(stderr, "write failed\n");
                return 1;
            }
        } while (zs.avail_out == 0 && ret != Z_STREAM_END);
    }
    inflateEnd(&zs);
    fclose(src);
    return fclose(dst) == 0 ? 0 : 1;
}
