/*
 * binio.h: little-endian reads from binary streams for the file readers of
 * the model layer.
 *
 * Every read function reads whole items or fails: the result is 1 when all
 * requested bytes were read and 0 otherwise (the output is then left
 * unspecified). Values are assembled byte by byte, so the host's byte
 * order does not matter.
 */
#ifndef LIRENTA_MODEL_BINIO_H
#define LIRENTA_MODEL_BINIO_H

#include <stdint.h>
#include <stdio.h>

int bin_read_u8(FILE *fp, uint8_t *out);
int bin_read_u16(FILE *fp, uint16_t *out);
int bin_read_u32(FILE *fp, uint32_t *out);
int bin_read_f32(FILE *fp, float *out);
/* Reads n bytes into buf; n == 0 succeeds without reading. */
int bin_read_bytes(FILE *fp, void *buf, size_t n);

/* Decoding of little-endian values already in memory. */
uint16_t bin_get_u16(const unsigned char *p);
uint32_t bin_get_u32(const unsigned char *p);
float bin_get_f32(const unsigned char *p);

/* Encoding of little-endian values into memory. */
void bin_put_u16(unsigned char *p, uint16_t v);
void bin_put_u32(unsigned char *p, uint32_t v);
void bin_put_f32(unsigned char *p, float f);

/* Bytes between the stream's position and its end, or -1 when the stream
 * cannot tell (not seekable). The position is left where it was. */
int64_t bin_bytes_left(FILE *fp);

/* Opens a UTF-8 path for binary reading. */
FILE *bin_open_read(const char *path);

#endif
