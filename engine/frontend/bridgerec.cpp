/*
 * bridgerec.cpp: string lists and segment lists of the script bridge.
 */
#include "frontend/bridgerec.h"

#include <stdlib.h>

StringList* strlist_new(int32_t n)
{
    if (n < 0) return NULL;
    StringList* list = (StringList*)calloc(1, sizeof(StringList));
    if (!list) return NULL;
    // As in acp_set_new, n = 0 still gets one slot, so a NULL items pointer signals only
    // allocation failure.
    list->items = (char**)calloc(n ? (size_t)n : 1, sizeof(char*));
    if (!list->items) {
        free(list);
        return NULL;
    }
    list->count = n;
    return list;
}

void strlist_free(StringList* list)
{
    if (!list) return;
    // Slots the caller never filled are still NULL, and freeing them does nothing.
    for (int32_t i = 0; i < list->count; i++) free(list->items[i]);
    free(list->items);
    free(list);
}

void strlist_list_free(StringList* list)
{
    if (!list) return;
    // Each item is a StringList pointer stored in the char* array; every inner list is freed
    // together with its strings.
    for (int32_t i = 0; i < list->count; i++) strlist_free((StringList*)list->items[i]);
    free(list->items);
    free(list);
}

SegmentList* seglist_new(void)
{
    return (SegmentList*)calloc(1, sizeof(SegmentList));
}

int seglist_append(SegmentList* list, SegmentRecord* rec)
{
    // The array grows by exactly one pointer per append; for a list fresh from seglist_new, items
    // starts NULL and realloc acts as malloc.
    SegmentRecord** items =
        (SegmentRecord**)realloc(list->items, (size_t)(list->count + 1) * sizeof(SegmentRecord*));
    // On failure the old array and count stay intact and rec is not stored, so the caller still
    // owns it.
    if (!items) return 0;
    list->items = items;
    list->items[list->count++] = rec;
    return 1;
}

void segrec_free(SegmentRecord* rec)
{
    if (!rec) return;
    // Both strings are owned by the record and are freed along with it.
    free(rec->entry);
    free(rec->db_file);
    free(rec);
}

void seglist_free(SegmentList* list)
{
    if (!list) return;
    for (int32_t i = 0; i < list->count; i++) segrec_free(list->items[i]);
    free(list->items);
    free(list);
}
