/*
 * Declares an empty struct High deriving from Low, including two headers.
 */
#pragma once

#include "low/Low.h"
#include "session/session.h"

struct High : Low {};
