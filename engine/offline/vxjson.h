/*
 * vxjson.h: voice-transform tables from a parsed JSON document.
 *
 * Document: {"transform_global": transform, "transform_list": [entry...]},
 * entry {"source_f0": number, "targets": [target...]}, target
 * {"target_f0": number, "transform": transform}, transform {"rd_map",
 * "noise_filter", "vt_filter": flat [x0, y0, x1, y1, ...] (an odd last item
 * is ignored), "formant_scale": number}. Every key is optional; names match
 * without regard to case (first match); numbers are read from valuedouble
 * without a type check (a string, null, array or object reads 0).
 *
 * A missing "source_f0" or "targets" of an entry, or "target_f0" or
 * "transform" of a target, writes one line
 *   Warning: missing attribute "<key>"
 * to stderr; such an entry keeps no targets list (NULL) and a list with a
 * faulty target is dropped whole. The records returned own copies of all
 * values: the tree may be deleted right after the call. A table read here
 * has npsd 0 and no resampled arrays until vxf_table_regrid.
 */
#ifndef LIRENTA_OFFLINE_VXJSON_H
#define LIRENTA_OFFLINE_VXJSON_H

#include <cjson/cJSON.h>

#include "model/vxform.h"

/* A NULL root reads as an empty document. NULL only when memory runs out. */
VoiceTransformTable *vxf_json_read_table(const cJSON *root);
/* A NULL array gives a list of no targets. NULL after the warning when a
 * target lacks "target_f0" or "transform", or when memory runs out. */
VoiceTransformTargets *vxf_json_read_targets(const cJSON *array);
/* A NULL or non-object item gives a transform with no pairs and formant
 * scale 1. A present pair array gives arrays of exactly its pair count
 * (zero-length allocations for fewer than two items); an absent one NULL
 * arrays. NULL only when memory runs out. */
VoiceTransform *vxf_json_read_transform(const cJSON *object);

#endif
