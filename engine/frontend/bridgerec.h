/*
 * bridgerec.h: the records that cross the script bridge.
 *
 * The synthesis session owns these records (session/records.h,
 * session/containers.h); the bridge (luabridge.h, scorebuild.h) fills and
 * reads them:
 *
 *  - StringList: a counted list of heap strings; a list of lists (the
 *    syllables of a word) holds StringList pointers in items.
 *  - NoteRecord: one queued note, read by score building.
 *  - SegmentRecord / SegmentList: the synthesis segments read back from the
 *    script; the list grows one item at a time.
 */
#ifndef LIRENTA_FRONTEND_BRIDGEREC_H
#define LIRENTA_FRONTEND_BRIDGEREC_H

#include "session/containers.h"
#include "session/records.h"

#endif
