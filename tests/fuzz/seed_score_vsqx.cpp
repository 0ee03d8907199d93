// Seeds of fuzz_score_vsqx: the vsqx fixtures.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    return copyScoreFixtures (argc, argv, "*.vsqx");
}
