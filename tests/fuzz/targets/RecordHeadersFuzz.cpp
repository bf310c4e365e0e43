// A play list of arbitrary 45-byte record headers (as a damaged recording conversion or bank
// could list them): the backward list and both seeks must stay inside it.
#include "BackwardList.h"
#include "FuzzInput.h"
#include "RecordSeek.h"

#include <cstring>

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCursor in(data, size);
    const int64_t seekTime = in.take<int32_t>();
    std::vector<RecordHeader> list(in.remaining() / sizeof(RecordHeader));
    const std::vector<uint8_t> rest = in.rest();
    if (!list.empty())
        std::memcpy(list.data(), rest.data(), list.size() * sizeof(RecordHeader));

    const BackwardOrder order = buildBackwardList(list);
    if (order.size() > list.size())
        __builtin_trap();
    for (uint32_t position : order)
        if (position >= list.size())
            __builtin_trap();
    if (const auto at = seekForwardIndex(list, seekTime); at && *at >= list.size())
        __builtin_trap();
    if (const auto at = seekBackwardIndex(list, order, seekTime); at && *at >= order.size())
        __builtin_trap();
    return 0;
}
