/*
 * refuse.h: checking that an engine call refuses an input outside its
 * contract. Release builds must survive the call (and the test then checks
 * that nothing was touched); debug builds stop at the engine's assert.
 */
#ifndef LIRENTA_TESTS_REFUSE_H
#define LIRENTA_TESTS_REFUSE_H

#include <gtest/gtest.h>

#ifdef NDEBUG
#define LIRENTA_REFUSED(stmt) \
    do {                      \
        stmt;                 \
    } while (0)
#define LIRENTA_ASSERTS_ON 0
#else
#define LIRENTA_REFUSED(stmt) EXPECT_DEATH(stmt, "")
#define LIRENTA_ASSERTS_ON 1
#endif

#endif
