// How many frame threads a channel's decoder gets: a lone decoder as many as libavcodec would
// give it, decoders sharing a small machine few enough not to crowd it, but always two, so that
// the decode thread is never left waiting on one channel while the others could run.
#include "H265Decoder.h"

#include <gtest/gtest.h>

using korvex::player::H265Decoder;

TEST(DecoderThreads, SplitTheCoresBetweenDecodersButNeverBelowTwo) {
    struct Case {
        int decoders, cores, threads;
    } cases[] = {
        {1, 2, 3}, {2, 2, 2}, {4, 2, 2}, {8, 2, 2}, {1, 8, 9},
        {4, 8, 3}, {8, 8, 2}, {0, 2, 3}, {4, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(H265Decoder::frameThreadsFor(c.decoders, c.cores), c.threads)
            << c.decoders << " decoders on " << c.cores << " cores";
}
