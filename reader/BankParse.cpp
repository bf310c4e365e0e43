/*
 * Walks a bank's records from kFirstRecordOffset, copying each header out of the buffer and
 * stepping by header size plus payload length. The walk ends at an end record, at an unknown type,
 * or at a header or payload that would cross the limit. The last two cases drop the previously
 * listed record through stopOnDamage. Listed headers get their payload offset and owner filled in,
 * and a record timed before the previous listed one is retyped as out of order. G-sensor payloads
 * are cut into telemetry samples.
 */
#include "BankParse.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace korvex {

namespace {

bool isDataRecord(uint16_t type) {
    return type == kRecordVideo || type == kRecordAudio || type == kRecordGSensor ||
           type == kRecordGps;
}

bool before(const RecordHeader& a, uint32_t sec, uint32_t usec) {
    return a.sec < sec || (a.sec == sec && a.usec < usec);
}

void appendSamples(const uint8_t* payload, uint32_t length, std::vector<TelemetrySample>& into) {
    const size_t sampled = std::min<size_t>(length, kMaxGSensorPayloadSampled);
    // Only whole samples are taken, and a trailing partial sample is ignored.
    for (size_t at = 0; at + sizeof(TelemetrySample) <= sampled; at += sizeof(TelemetrySample)) {
        TelemetrySample sample;
        // The payload may sit at any alignment, so the sample is copied rather than cast.
        std::memcpy(&sample, payload + at, sizeof sample);
        into.push_back(sample);
    }
}

void logStop(const char* what, int64_t unitSeconds, uint16_t type, uint64_t limit,
             uint64_t position) {
    qDebug("[%s]rec sec:%lld type:%X bank_size:%d readPos:%d", what,
           static_cast<long long>(unitSeconds), type, static_cast<int>(limit),
           static_cast<int>(position));
}

} // namespace

BankParseResult parseBank(const uint8_t* bank, size_t held, uint64_t dataLength,
                          const BankParseOptions& options) {
    BankParseResult result;
    if (bank == nullptr)
        return result;
    // The data length may be a stand-in (a missing second header) or damaged: the bytes in
    // memory are the hard limit.
    const uint64_t limit = std::min<uint64_t>(dataLength, held);
    uint64_t position = kFirstRecordOffset;
    bool havePrevious = false;
    uint32_t previousSec = 0;
    uint32_t previousUsec = 0;

    // An unknown or damaged record means the bank was cut while being written: the record
    // before it may be incomplete too, so it is dropped.
    auto stopOnDamage = [&](const char* what, uint16_t type, uint64_t nextPosition) {
        if (!result.records.empty()) {
            const uint32_t lastSec = result.records.back().sec; // packed: copy, never bind
            result.truncatedAtSec = lastSec;
            result.records.pop_back();
        }
        logStop(what, options.unitSeconds, type, limit, nextPosition);
    };

    while (position < limit) {
        // A header that cannot fit in the remaining bytes counts as damage, not as a normal end.
        if (limit - position < sizeof(RecordHeader)) {
            stopOnDamage("unknown type", 0, position);
            break;
        }
        RecordHeader header;
        std::memcpy(&header, bank + position, sizeof header);
        // The sum is computed in 64 bits, so a 32-bit payload length cannot wrap the position.
        const uint64_t next = position + sizeof(RecordHeader) + header.payloadLength;

        if (header.type == kRecordEnd) {
            logStop("0x8888", options.unitSeconds, header.type, limit, next);
            break;
        }
        if (!isDataRecord(header.type)) {
            stopOnDamage("unknown type", header.type, next);
            break;
        }
        if (next > limit) {
            qDebug("Record payload of %u bytes at %llu runs past the bank data (%llu bytes)",
                   header.payloadLength, static_cast<unsigned long long>(position),
                   static_cast<unsigned long long>(limit));
            stopOnDamage("unknown type", header.type, next);
            break;
        }

        // Skipped records still advance the position, but they are neither listed nor used as the
        // time reference.
        const bool skipped =
            options.targetSerial != 0 && (options.backward ? header.serial > options.targetSerial
                                                           : header.serial < options.targetSerial);
        if (!skipped) {
            header.payloadOffset = static_cast<uint32_t>(position + sizeof(RecordHeader));
            header.owner = options.owner;
            // The time is copied out because the header is packed; previousSec and previousUsec
            // then track this record even if it is retyped.
            const uint32_t sec = header.sec;
            const uint32_t usec = header.usec;
            // The reference is the last listed record, even an out-of-order one: times 10, 5, 7
            // mark only 5, since 7 is compared with 5.
            if (havePrevious && before(header, previousSec, previousUsec))
                header.type = kRecordOutOfOrder;
            if (header.type == kRecordGSensor && options.collectSamples)
                appendSamples(bank + header.payloadOffset, header.payloadLength, result.samples);
            result.records.push_back(header);
            havePrevious = true;
            previousSec = sec;
            previousUsec = usec;
        }
        position = next;
    }
    return result;
}

} // namespace korvex
