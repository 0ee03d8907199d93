/*
 * l7dwriter.h: encoding speech models as voice data files (.l7d).
 *
 * The engine only reads .l7d files (model/voicedata.h, model/vdbdecode.h);
 * this library writes them, so that the project can build its own voice
 * databases and tests can make fixtures. A file holds the model header of
 * a conf container, its voice-transform table (CONF_VXF) when it has one,
 * and one entry per frame sequence, the frame records of an entry stored
 * one after another.
 *
 * What a frame record stores of a frame container:
 *   FRM_F0, FRM_RD (1.0 when absent), FRM_VTHARMAGN (3 levels per
 *   harmonic, nhar = length / 3, at most 65535) as a delta block,
 *   FRM_VSPHSE (nhar phases, 0 where the array is shorter), FRM_NM
 *   (skipped when absent; otherwise it must have the conf's nchannel and
 *   npsd and channel envelopes of at most 255 entries), FRM_TRS and
 *   FRM_F0DELTA when present. FRM_FHAREXT is not stored: a reader sets
 *   it to f0 / 3.
 * Quantisation: levels and PSD to within step / 128 of each value (the
 * delta block's own step), phases to pi / 32767 (harmonics) and pi / 127
 * (noise channels) after wrapping into [-pi, pi], channel energies and
 * amplitudes to escale / 65535 with escale their maximum, waveform samples
 * to scale / 32767 with scale their largest magnitude.
 */
#ifndef LIRENTA_TOOLS_L7DWRITER_H
#define LIRENTA_TOOLS_L7DWRITER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "model/conf.h"
#include "model/slots.h"
#include "model/vxform.h"

typedef std::vector<unsigned char> L7dBytes;

/* Appends the delta block of n >= 1 values (12 + n - 1 bytes). The bytes
 * are chosen against the values the reader will rebuild, so errors do not
 * add up along the block. *step_out receives the stored step (each value
 * decodes to within step / 256 plus rounding). false for n < 1 or a value
 * that is not finite. */
bool l7d_encode_deltas(const float *v, int32_t n, L7dBytes &out, float *step_out);

/* Appends one frame record of frame for a model of conf. */
bool l7d_encode_frame(const SlotContainer *frame, const SlotContainer *conf, L7dBytes &out, std::string *error);

/* Appends one voice transform / a voice-transform table. */
bool l7d_encode_vxf(const VoiceTransform *vt, L7dBytes &out, std::string *error);
bool l7d_encode_vxf_table(const VoiceTransformTable *t, L7dBytes &out, std::string *error);

/* A whole file: conf gives the model header (and CONF_VXF the table), each
 * of the nentry sequences one entry. version is stored as given (1..9). */
bool l7d_encode_file(const SlotContainer *conf, const FrameSequence *const *entries, int32_t nentry,
                     uint32_t version, L7dBytes &out, std::string *error);
/* l7d_encode_file written to path. */
bool l7d_write_file(const char *path, const SlotContainer *conf, const FrameSequence *const *entries,
                    int32_t nentry, std::string *error);

#endif
