/*
 * Checks that a project built with the default constructor holds exactly one track.
 */
#include <gtest/gtest.h>
#include "model/Project.h"
TEST(Smoke, DefaultProject) { Project p; EXPECT_EQ(p.getNumTracks(), 1); }
