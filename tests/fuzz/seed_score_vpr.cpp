// Seeds of fuzz_score_vpr: the vpr fixtures.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    return copyScoreFixtures (argc, argv, "*.vpr");
}
