/*
 * vdbdecode.h: loading entries of a voice database as frame sequences.
 *
 * Frame record of a .l7d entry (little-endian, no padding):
 *   i8 waveform flag, i8 F0-delta flag, f32 f0, f32 rd, u16 nhar,
 *   [nhar > 0] harmonic levels: a delta block of 3 * nhar values
 *              (f32 bias, f32 step, f32 first, 3 * nhar - 1 signed bytes),
 *   [nhar > 0] nhar i16 phases (p / 32767 * pi),
 *   noise part: u8 skip; when 0: nchannel u8 channel sizes, f32 escale,
 *              a delta block of npsd PSD values, nchannel u16 energies
 *              (a / 65535 * escale), then per channel size u16 amplitudes
 *              (same scale) and size i8 phases (q / 127 * pi),
 *   [waveform] u32 m, f32 rate, f32 t_offset, f32 scale, m i16 samples
 *              (x / 32767 * scale),
 *   [F0 delta] f32.
 * A delta block gives value 0 = first and value k =
 * ((byte[k-1] * (step * 0.0078125)) + bias) + value k-1 in single
 * precision.
 */
#ifndef LIRENTA_MODEL_VDBDECODE_H
#define LIRENTA_MODEL_VDBDECODE_H

#include <stdio.h>

#include "model/conf.h"
#include "model/slots.h"
#include "model/voicedata.h"

/* Loads entry `entry` of the file of voice `voice` (the first file whose
 * name matches, else the database's first file) for the time range
 * t_begin..t_end in seconds. For a usable file the entry text is read as
 * a decimal index the way atoi reads it; the result has a slot per frame
 * of the entry, the frames overlapping the range widened by 1.5 hops
 * decoded and the others NULL. For a file without usable model the text
 * is the path of a typed-object model file inside the database folder
 * (absolute paths and paths with ".." are refused), loaded whole. NULL
 * for a database without files, an index out of range, a hop that is not
 * positive and finite, a short or broken record, or a model file that
 * cannot be loaded. The caller frees the result with fseq_free. */
FrameSequence *vdb_load_entry(VoiceDatabase *db, const char *entry, const char *voice, float t_begin,
                              float t_end);
/* 1 when the file has a usable model and the last frame record of every
 * entry decodes with a finite F0 and Rd (a file cut short or overwritten
 * at its end fails); 0 otherwise. Moves the file's stream position. */
int vdb_file_records_readable(VoiceDataFile *file);
/* Decodes the frames of one entry for a time range; conf (the file's) is
 * copied, not changed. Non-finite times give an empty range: a sequence
 * of NULL frames. */
FrameSequence *vdb_read_frames(const VoiceDataEntry *entry, FILE *fp, const SlotContainer *conf,
                               float t_begin, float t_end);
/* Decodes one noise part into the frame's FRM_NM; 1 on success, 0 on a
 * short read or a frame without noise record. */
int vdb_read_noise(SlotContainer *frame, FILE *fp);

/* Decodes a delta block of n values from its bias, step, first value and
 * n - 1 signed bytes. */
void vdb_decode_deltas(float *out, int32_t n, float bias, float step, float first, const signed char *bytes);

#endif
