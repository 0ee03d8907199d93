/*
 * binio.cpp: little-endian reads from binary streams.
 */
#include "model/binio.h"

#include <string.h>

int bin_read_bytes(FILE *fp, void *buf, size_t n)
{
    // A zero-length read succeeds without calling fread; a short read, at end of file or on error,
    // gives 0.
    if (n == 0) return 1;
    return fread(buf, 1, n, fp) == n;
}

uint16_t bin_get_u16(const unsigned char *p)
{
    // The first byte is the low one: bytes 0x34 0x12 give 0x1234.
    return (uint16_t)(p[0] | (p[1] << 8));
}

uint32_t bin_get_u32(const unsigned char *p)
{
    // Each byte is widened to uint32_t before shifting, so p[3] << 24 cannot overflow a signed
    // int.
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

float bin_get_f32(const unsigned char *p)
{
    uint32_t u = bin_get_u32(p);
    float f;
    // memcpy reinterprets the bits without breaking aliasing rules.
    memcpy(&f, &u, sizeof f);
    return f;
}

void bin_put_u16(unsigned char *p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

void bin_put_u32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

void bin_put_f32(unsigned char *p, float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    bin_put_u32(p, u);
}

int bin_read_u8(FILE *fp, uint8_t *out)
{
    return bin_read_bytes(fp, out, 1);
}

int bin_read_u16(FILE *fp, uint16_t *out)
{
    unsigned char b[2];
    if (!bin_read_bytes(fp, b, 2)) return 0;
    *out = bin_get_u16(b);
    return 1;
}

int bin_read_u32(FILE *fp, uint32_t *out)
{
    unsigned char b[4];
    if (!bin_read_bytes(fp, b, 4)) return 0;
    *out = bin_get_u32(b);
    return 1;
}

int bin_read_f32(FILE *fp, float *out)
{
    unsigned char b[4];
    if (!bin_read_bytes(fp, b, 4)) return 0;
    *out = bin_get_f32(b);
    return 1;
}

int64_t bin_bytes_left(FILE *fp)
{
    long pos = ftell(fp);
    if (pos < 0) return -1;
    // The end is found by seeking there and reading the position, then the saved position is
    // restored; failure of any step gives -1.
    if (fseek(fp, 0, SEEK_END) != 0) return -1;
    long end = ftell(fp);
    if (fseek(fp, pos, SEEK_SET) != 0 || end < 0) return -1;
    // A position past the end gives 0, not a negative count.
    return end > pos ? (int64_t)end - pos : 0;
}

FILE *bin_open_read(const char *path)
{
    /* UTF-8 paths go to fopen unchanged here; a platform whose runtime
     * expects another encoding converts them in its own layer. */
    if (!path) return NULL;
    return fopen(path, "rb");
}
