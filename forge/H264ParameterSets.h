// H.264 sequence and picture parameter sets: the fields that slice headers and decoding depend
// on, read from and written to NAL units, and the fixed stream headers of bank media.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace korvex::forge::h264 {

struct Sps {
    int profileIdc = 100;
    int constraintFlags = 0;
    int levelIdc = 51;
    int id = 0;
    int chromaFormatIdc = 1;
    int bitDepthLumaMinus8 = 0;
    int bitDepthChromaMinus8 = 0;
    bool transformBypass = false;
    bool scalingMatrix = false;
    int log2MaxFrameNum = 4;
    int pocType = 0;
    int log2MaxPocLsb = 8;
    int maxNumRefFrames = 1;
    bool gapsInFrameNumAllowed = false;
    int widthMbs = 0;
    int heightMapUnits = 0;
    bool frameMbsOnly = true;
    bool direct8x8Inference = true;
    bool cropping = false; // the forge's own parameter sets never crop
    bool vui = false;      // likewise never carry VUI

    int width() const { return widthMbs * 16; }
    int height() const { return heightMapUnits * 16 * (frameMbsOnly ? 1 : 2); }
};

struct Pps {
    int id = 0;
    int spsId = 0;
    bool cabac = true;
    bool bottomFieldPicOrder = false;
    int numSliceGroups = 1;
    int numRefIdxL0Default = 1;
    int numRefIdxL1Default = 1;
    bool weightedPred = false;
    int weightedBipredIdc = 0;
    int picInitQp = 26;
    int picInitQs = 26;
    int chromaQpOffset = 4;
    bool deblockingControl = true;
    bool constrainedIntra = false;
    bool redundantPicCnt = false;
    bool transform8x8 = false;
    bool scalingMatrix = false;
    int secondChromaQpOffset = 4;
};

// NAL units are given and returned without start code, beginning with the NAL header byte.
std::optional<Sps> parseSps(const QByteArray& nal);
std::optional<Pps> parsePps(const QByteArray& nal);
QByteArray writeSps(const Sps& sps);
QByteArray writePps(const Pps& pps);

// The NAL units of an Annex-B byte stream, without their start codes.
std::vector<QByteArray> splitAnnexB(const QByteArray& stream);
// NAL units joined with four-byte start codes.
QByteArray joinAnnexB(const std::vector<QByteArray>& nals);
inline int nalType(const QByteArray& nal) {
    return nal.isEmpty() ? -1 : (uint8_t(nal[0]) & 0x1f);
}

// The 23-byte stream header the reader puts before every video payload of bank media with this
// resolution code (1080: codes 12, 13, 15; 720: code 14; 576: code 30); empty for other codes.
QByteArray bankStreamHeader(int resolutionCode);
// Parameter sets the forge uses for a picture size: those of the fixed headers, with the size
// changed for pictures the headers do not cover (multiples of 16 only).
std::pair<Sps, Pps> bankParameterSets(int width, int height);

// Why slices coded under (srcSps, srcPps) cannot be decoded under (dstSps, dstPps) after their
// headers are rewritten; empty when they can.
QString incompatibility(const Sps& srcSps, const Pps& srcPps, const Sps& dstSps, const Pps& dstPps);

} // namespace korvex::forge::h264
