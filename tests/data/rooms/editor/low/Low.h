/*
 * Declares an empty struct Low; High in high/High.h derives from it.
 */
#pragma once

struct Low {};
