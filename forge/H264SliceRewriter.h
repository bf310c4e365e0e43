// Rewrites the headers of H.264 slices coded under one pair of parameter sets so that they decode
// under another: the frame number is reduced to the target's width, the picture order count is
// given in the target's form (type 0 with its lsb width) and the QP delta is taken relative to the
// target's initial QP. The slice data after the header is carried over unchanged (CABAC only).
#pragma once

#include "H264ParameterSets.h"

namespace korvex::forge::h264 {

struct SliceRewrite {
    Sps srcSps;
    Pps srcPps;
    Sps dstSps;
    Pps dstPps;
};

// `nal` is a slice NAL unit (types 1 and 5) without start code; `framesSinceIdr` counts the
// pictures since the last IDR picture (0 for the IDR itself) and gives the picture order count.
// Returns the rewritten NAL unit, or an empty array when the slice cannot be rewritten.
QByteArray rewriteSlice(const QByteArray& nal, const SliceRewrite& sets, int framesSinceIdr);

} // namespace korvex::forge::h264
