/*
 * modelobj.h: speech models as typed-object trees (model files).
 *
 * A model file holds one named object "data", the model object: a struct
 * of "conf" (11 fields: "nfrm", "thop", "maxnhar", "maxnhare", "npsd",
 * "noswarp", "fnyq", "nspec", "lipradius", "nchannel" scalars and the
 * "chanfreq" matrix of nchannel - 1 rows) and "frames" (a cell array of
 * nfrm x 1 frame structs). A frame struct holds "f0" and "nm" and, when the
 * frame has them, "hm", "trs", "rd", "vtmagn", "vsphse", "f0delta",
 * "fharext" and "vtharmagn". "hm", "nm" and "trs" are structs of one blob
 * "BDAT" holding the record in little-endian 32-bit fields:
 *   hm   i32 nhar, nhar f32 amplitudes, nhar f32 phases
 *   trs  i32 n, f32 rate, f32 t_offset, n f32 samples
 *   nm   i32 nchannel, i32 npsd, nchannel i32 channel sizes, npsd f32 PSD,
 *        nchannel f32 energies, per channel size f32 amplitudes then size
 *        f32 phases
 *
 * Reading conversions check the whole object before building anything
 * that depends on it: item types, integer settings (finite, in range,
 * not negative; nchannel at least 1), "nfrm" against the rows of
 * "frames", "chanfreq" against nchannel - 1, and every blob's counts
 * against its length. Objects that fail give NULL. Every member they
 * attach carries its own free and copy functions.
 *
 * All functions return new objects owned by the caller, NULL on failure,
 * and leave their inputs unchanged.
 */
#ifndef LIRENTA_MODEL_MODELOBJ_H
#define LIRENTA_MODEL_MODELOBJ_H

#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "model/tobj.h"

/* Reading direction. */
FrameSequence *tobj_to_fseq(const TypedObject *model);
/* Conf container with CONF_NFRM to CONF_CHANFREQ, CONF_NSPEC and
 * CONF_LIPRADIUS. */
SlotContainer *conf_from_tobj(const TypedObject *conf);
SlotContainer *tobj_to_frame(const TypedObject *frame);
/* PSD values above 1000 or below -120 read as -120 (NaN stays). */
NoiseRecord *tobj_to_noise(const TypedObject *nm);
HarmonicRecord *tobj_to_harm(const TypedObject *hm);
/* gain 1.0 and lead 0; t_offset as stored. */
WaveRecord *tobj_to_wave(const TypedObject *trs);

/* Writing direction. */
/* Always a tree when s is non-NULL; a member that cannot be converted
 * leaves its field or cell empty (tobj_write_file then refuses it). */
TypedObject *fseq_to_tobj(const FrameSequence *s);
/* NULL unless CONF_NFRM to CONF_CHANFREQ, CONF_NSPEC and CONF_LIPRADIUS
 * are set and CONF_CHANFREQ holds nchannel - 1 values. */
TypedObject *conf_to_tobj(const SlotContainer *conf);
/* NULL unless FRM_F0 and FRM_NM are set. */
TypedObject *frame_to_tobj(const SlotContainer *frame);
TypedObject *noise_to_tobj(const NoiseRecord *rec);
TypedObject *harm_to_tobj(const HarmonicRecord *rec);
TypedObject *wave_to_tobj(const WaveRecord *rec);

#endif
