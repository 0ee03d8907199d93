/*
 * records.cpp: string lists, note records and control points.
 */
#include "session/records.h"

#include <stdlib.h>
#include <string.h>

// Copies and frees string lists, note records and control points; every copy duplicates each heap
// string through dup_string, and a failed allocation frees what was already built before returning
// NULL, so a caller gets a full deep copy or nothing.
static char *dup_string(const char *s)
{
    if (!s) return NULL;
    size_t n = strlen(s) + 1;
    char *d = (char *)malloc(n);
    if (d) memcpy(d, s, n);
    return d;
}

StringList *strlist_new(int32_t n)
{
    if (n < 0) return NULL;
    StringList *l = (StringList *)calloc(1, sizeof(StringList));
    if (!l) return NULL;
    if (n > 0) {
        l->items = (char **)calloc((size_t)n, sizeof(char *));
        if (!l->items) {
            free(l);
            return NULL;
        }
    }
    l->count = n;
    return l;
}

StringList *strlist_copy(const StringList *list)
{
    if (!list) return NULL;
    // A negative count is copied as an empty list, so the loop below does not run.
    StringList *c = strlist_new(list->count > 0 ? list->count : 0);
    if (!c) return NULL;
    for (int32_t i = 0; i < c->count; i++) {
        // NULL items stay NULL in the copy, since strlist_new left every slot NULL.
        if (!list->items[i]) continue;
        c->items[i] = dup_string(list->items[i]);
        if (!c->items[i]) {
            // Freeing part-way works because the slots not yet reached are still NULL from
            // strlist_new.
            strlist_free(c);
            return NULL;
        }
    }
    return c;
}

void strlist_free(StringList *list)
{
    if (!list) return;
    for (int32_t i = 0; i < list->count; i++) free(list->items[i]);
    free(list->items);
    free(list);
}

void strlist_list_free(StringList *list)
{
    if (!list) return;
    for (int32_t i = 0; i < list->count; i++) strlist_free((StringList *)list->items[i]);
    free(list->items);
    free(list);
}

StringList *strlist_list_flatten(const StringList *list)
{
    if (!list) return NULL;
    int64_t total = 0;
    for (int32_t i = 0; i < list->count; i++) {
        const StringList *inner = (const StringList *)list->items[i];
        if (inner && inner->count > 0) total += inner->count;
    }
    // The total is summed in 64 bits so that many inner lists cannot wrap it; a total above
    // INT32_MAX gives NULL.
    if (total > INT32_MAX) return NULL;
    StringList *flat = strlist_new((int32_t)total);
    if (!flat) return NULL;
    int32_t k = 0;
    for (int32_t i = 0; i < list->count; i++) {
        const StringList *inner = (const StringList *)list->items[i];
        if (!inner) continue;
        // k advances over NULL strings too, so each item keeps its place: inner lists of 2 and 3
        // fill flat slots 0-1 and 2-4.
        for (int32_t j = 0; j < inner->count; j++, k++) {
            if (!inner->items[j]) continue;
            flat->items[k] = dup_string(inner->items[j]);
            if (!flat->items[k]) {
                strlist_free(flat);
                return NULL;
            }
        }
    }
    return flat;
}

NoteRecord *note_new(const StringList *phonemes, double duration, int32_t key, int32_t type)
{
    NoteRecord *n = (NoteRecord *)calloc(1, sizeof(NoteRecord));
    if (!n) return NULL;
    if (phonemes) {
        n->phonemes = strlist_copy(phonemes);
        if (!n->phonemes) {
            free(n);
            return NULL;
        }
    }
    n->duration = duration;
    n->key = key;
    n->type = type;
    n->sublib = NULL;
    n->t_sylonset = 0.0f;
    n->t_sylcoda = 0.0f;
    n->f0_detail_gain = 1.0f;
    n->warp_curvature = 0.0f;
    return n;
}

NoteRecord *note_copy(const NoteRecord *note)
{
    if (!note) return NULL;
    NoteRecord *c = (NoteRecord *)malloc(sizeof(NoteRecord));
    if (!c) return NULL;
    *c = *note;
    // Cleared before copying so that a failure frees only what this copy owns, never the source's
    // phonemes or sub-library.
    c->phonemes = NULL;
    c->sublib = NULL;
    if (note->phonemes && !(c->phonemes = strlist_copy(note->phonemes))) {
        free(c);
        return NULL;
    }
    if (note->sublib && !(c->sublib = dup_string(note->sublib))) {
        strlist_free(c->phonemes);
        free(c);
        return NULL;
    }
    return c;
}

void note_free(NoteRecord *note)
{
    if (!note) return;
    strlist_free(note->phonemes);
    free(note->sublib);
    free(note);
}

// Neutral gains and formant scale with zero tension; the envelope is left NULL for the caller to
// point at a borrowed one.
ControlPoint *eng_control_point_init(ControlPoint *cp, float f0)
{
    if (!cp) return NULL;
    cp->f0 = f0;
    cp->tension = 0.0f;
    cp->harmonic_gain = 1.0f;
    cp->noise_gain = 1.0f;
    cp->formant_scale = 1.0f;
    cp->glottal = NULL;
    return cp;
}
