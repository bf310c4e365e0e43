// One bank's bytes walked record by record, forwards and backwards from a serial the input
// chooses, and the backward list built over what was listed.
#include "BackwardList.h"
#include "BankParse.h"
#include "FuzzInput.h"
#include "RecordSeek.h"

using namespace korvex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputCursor in(data, size);
    // The data length a bank header claims need not match the bytes there.
    const uint32_t claimed = in.take<uint32_t>();
    const uint64_t target = in.take<uint32_t>();
    const std::vector<uint8_t> bank = in.rest();
    const uint64_t dataLength = claimed % 4 == 0 ? bank.size() : claimed;

    BankParseOptions forward;
    forward.owner = 1;
    const BankParseResult all = parseBank(bank.data(), bank.size(), dataLength, forward);
    const BackwardOrder order = buildBackwardList(all.records);
    for (uint32_t position : order)
        if (position >= all.records.size())
            __builtin_trap(); // a backward entry must name a listed record
    if (!all.records.empty()) {
        seekForwardIndex(all.records, all.records.back().sec);
        seekBackwardIndex(all.records, order, all.records.front().sec);
    }

    BankParseOptions resume;
    resume.targetSerial = target;
    resume.backward = (claimed & 1) != 0;
    resume.collectSamples = false;
    parseBank(bank.data(), bank.size(), dataLength, resume);
    return 0;
}
