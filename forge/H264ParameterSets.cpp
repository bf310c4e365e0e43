// Reading and writing of H.264 parameter sets, and the fixed stream headers of bank media.
#include "H264ParameterSets.h"

#include "H264Bits.h"

namespace korvex::forge::h264 {
namespace {

// True for the profile_idc values whose SPS carries chroma_format_idc, the bit depths, the
// transform-bypass flag and the scaling-matrix flag; parseSps and writeSps both branch on it, so
// reader and writer agree on those fields for any profile.
bool highProfile(int p) {
    switch (p) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

// Takes space-separated hex as written in bankStreamHeader; the spaces are stripped before
// decoding.
QByteArray fromHex(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

} // namespace

// Reads the SPS fields in bitstream order and stops after vui_parameters_present_flag, so VUI
// contents are never read. Returns nullopt for a non-SPS NAL unit, a scaling matrix, picture order
// count type 1, or a reader that ran out of bits.
std::optional<Sps> parseSps(const QByteArray& nal) {
    if (nalType(nal) != 7)
        return std::nullopt;
    const QByteArray rbsp = nalToRbsp(nal);
    // Reading starts past the one-byte NAL header, on the RBSP with emulation-prevention bytes
    // removed.
    BitReader r(rbsp, 1);
    Sps s;
    s.profileIdc = int(r.bits(8));
    s.constraintFlags = int(r.bits(8));
    s.levelIdc = int(r.bits(8));
    s.id = int(r.ue());
    if (highProfile(s.profileIdc)) {
        s.chromaFormatIdc = int(r.ue());
        if (s.chromaFormatIdc == 3)
            r.bits(1); // separate_colour_plane_flag
        s.bitDepthLumaMinus8 = int(r.ue());
        s.bitDepthChromaMinus8 = int(r.ue());
        s.transformBypass = r.flag();
        s.scalingMatrix = r.flag();
        if (s.scalingMatrix)
            return std::nullopt; // never written by the forge's encoder settings
    }
    // Stored as the actual log2 value: a coded 0 becomes 4, matching the subtraction in writeSps.
    s.log2MaxFrameNum = int(r.ue()) + 4;
    s.pocType = int(r.ue());
    // Type 2 carries no fields here, so it falls through with log2MaxPocLsb left at its default.
    if (s.pocType == 0) {
        s.log2MaxPocLsb = int(r.ue()) + 4;
    } else if (s.pocType == 1) {
        return std::nullopt;
    }
    s.maxNumRefFrames = int(r.ue());
    s.gapsInFrameNumAllowed = r.flag();
    // Both sizes are stored as counts while the stream codes them minus one, so 120 macroblocks
    // are coded as 119.
    s.widthMbs = int(r.ue()) + 1;
    s.heightMapUnits = int(r.ue()) + 1;
    s.frameMbsOnly = r.flag();
    if (!s.frameMbsOnly)
        r.bits(1); // mb_adaptive_frame_field_flag
    s.direct8x8Inference = r.flag();
    s.cropping = r.flag();
    // The four crop offsets are consumed but not kept; only the flag is stored.
    if (s.cropping) {
        for (int i = 0; i < 4; ++i)
            r.ue();
    }
    s.vui = r.flag();
    // Checked once at the end: a short read sets the reader's failure state and is caught here
    // rather than after each field.
    if (r.failed())
        return std::nullopt;
    return s;
}

// Rejects non-PPS NAL units, more than one slice group and scaling matrices; every other field is
// read in bitstream order.
std::optional<Pps> parsePps(const QByteArray& nal) {
    if (nalType(nal) != 8)
        return std::nullopt;
    const QByteArray rbsp = nalToRbsp(nal);
    BitReader r(rbsp, 1);
    Pps p;
    p.id = int(r.ue());
    p.spsId = int(r.ue());
    p.cabac = r.flag();
    p.bottomFieldPicOrder = r.flag();
    p.numSliceGroups = int(r.ue()) + 1;
    if (p.numSliceGroups != 1)
        return std::nullopt;
    p.numRefIdxL0Default = int(r.ue()) + 1;
    p.numRefIdxL1Default = int(r.ue()) + 1;
    p.weightedPred = r.flag();
    p.weightedBipredIdc = int(r.bits(2));
    // pic_init_qp_minus26 and pic_init_qs_minus26 are stored as absolute values, e.g. a coded -4
    // gives 22.
    p.picInitQp = 26 + r.se();
    p.picInitQs = 26 + r.se();
    p.chromaQpOffset = r.se();
    p.deblockingControl = r.flag();
    p.constrainedIntra = r.flag();
    p.redundantPicCnt = r.flag();
    // Without the optional tail the second chroma offset equals the first, so the two fields
    // compare equal for streams that omit it.
    p.secondChromaQpOffset = p.chromaQpOffset;
    // The tail (transform_8x8_mode_flag onward) is present only when data remains before the stop
    // bit.
    if (r.moreRbspData()) {
        p.transform8x8 = r.flag();
        p.scalingMatrix = r.flag();
        if (p.scalingMatrix)
            return std::nullopt;
        p.secondChromaQpOffset = r.se();
    }
    if (r.failed())
        return std::nullopt;
    return p;
}

// Writes the fields in the order parseSps reads them, but always as frame-only, uncropped and
// without VUI whatever the matching Sps members hold; the result is a NAL unit with emulation
// prevention applied.
QByteArray writeSps(const Sps& s) {
    BitWriter w;
    // Header byte whose low five bits give NAL type 7, as nalType reads them.
    w.bits(0x67, 8);
    w.bits(uint32_t(s.profileIdc), 8);
    w.bits(uint32_t(s.constraintFlags), 8);
    w.bits(uint32_t(s.levelIdc), 8);
    w.ue(uint32_t(s.id));
    if (highProfile(s.profileIdc)) {
        w.ue(uint32_t(s.chromaFormatIdc));
        w.ue(uint32_t(s.bitDepthLumaMinus8));
        w.ue(uint32_t(s.bitDepthChromaMinus8));
        w.flag(s.transformBypass);
        w.flag(false); // no scaling matrices
    }
    // Undoes the +4 applied on parsing; log2MaxFrameNum 4 is written as ue(0).
    w.ue(uint32_t(s.log2MaxFrameNum - 4));
    w.ue(uint32_t(s.pocType));
    if (s.pocType == 0)
        w.ue(uint32_t(s.log2MaxPocLsb - 4));
    w.ue(uint32_t(s.maxNumRefFrames));
    w.flag(s.gapsInFrameNumAllowed);
    w.ue(uint32_t(s.widthMbs - 1));
    w.ue(uint32_t(s.heightMapUnits - 1));
    w.flag(true); // frame_mbs_only_flag
    w.flag(s.direct8x8Inference);
    w.flag(false); // frame_cropping_flag
    w.flag(false); // vui_parameters_present_flag
    // Stop bit and zero padding to a byte boundary before the RBSP becomes a NAL unit.
    w.trailingBits();
    return rbspToNal(w.bytes());
}

// Mirror of parsePps with a single slice group; the header byte gives NAL type 8.
QByteArray writePps(const Pps& p) {
    BitWriter w;
    w.bits(0x68, 8);
    w.ue(uint32_t(p.id));
    w.ue(uint32_t(p.spsId));
    w.flag(p.cabac);
    w.flag(p.bottomFieldPicOrder);
    w.ue(0); // one slice group
    w.ue(uint32_t(p.numRefIdxL0Default - 1));
    w.ue(uint32_t(p.numRefIdxL1Default - 1));
    w.flag(p.weightedPred);
    w.bits(uint32_t(p.weightedBipredIdc), 2);
    w.se(p.picInitQp - 26);
    w.se(p.picInitQs - 26);
    w.se(p.chromaQpOffset);
    w.flag(p.deblockingControl);
    w.flag(p.constrainedIntra);
    w.flag(p.redundantPicCnt);
    // The tail is written only when it holds something the short form cannot express, so a PPS
    // parsed without a tail is written back without one.
    if (p.transform8x8 || p.secondChromaQpOffset != p.chromaQpOffset) {
        w.flag(p.transform8x8);
        w.flag(false); // no scaling matrices
        w.se(p.secondChromaQpOffset);
    }
    w.trailingBits();
    return rbspToNal(w.bytes());
}

// Scans for the pattern 00 00 01 and drops bytes before the first start code. Example: 00 00 00 01
// AA 00 00 01 BB yields AA and BB, the zero at index 0 being part of the first four-byte start
// code. Input without any start code gives an empty vector.
std::vector<QByteArray> splitAnnexB(const QByteArray& s) {
    std::vector<QByteArray> out;
    int i = 0, start = -1;
    const int n = s.size();
    while (i + 2 < n) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            if (start >= 0) {
                int end = i;
                while (end > start && s[end - 1] == 0)
                    --end; // zero bytes before a start code belong to the next start code
                out.push_back(s.mid(start, end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    // The last unit runs to the end of the input; a start code at the very end adds nothing.
    if (start >= 0 && start < n)
        out.push_back(s.mid(start));
    return out;
}

// Every unit gets a four-byte start code, so splitAnnexB returns the same units.
QByteArray joinAnnexB(const std::vector<QByteArray>& nals) {
    QByteArray out;
    for (const QByteArray& nal : nals) {
        out.append("\0\0\0\1", 4);
        out += nal;
    }
    return out;
}

// Each returned stream holds an SPS then a PPS, each after a four-byte start code, which
// splitAnnexB separates.
QByteArray bankStreamHeader(int code) {
    switch (code) {
    case 12:
    case 13:
    case 15:
        return fromHex("00 00 00 01 67 64 00 33 ac ca 80 78 02 26 40 00 00 00 01 68 ee 31 12");
    case 14:
        return fromHex("00 00 00 01 67 64 00 33 ac ca 80 50 05 b9 00 00 00 00 01 68 ee 31 12");
    case 30:
        return fromHex("00 00 00 01 67 64 00 33 ac ca 80 f0 12 64 00 00 00 00 01 68 ee 31 12");
    default:
        return QByteArray();
    }
}

std::pair<Sps, Pps> bankParameterSets(int width, int height) {
    // Relies on the code 14 header parsing as an SPS followed by a PPS; the optionals are
    // dereferenced without a check.
    const std::vector<QByteArray> nals = splitAnnexB(bankStreamHeader(14));
    Sps sps = *parseSps(nals.at(0));
    const Pps pps = *parsePps(nals.at(1));
    // Integer division: sizes below 16 give zero macroblocks, and a height of 1080 gives 67 units,
    // i.e. 1072 lines.
    sps.widthMbs = width / 16;
    sps.heightMapUnits = height / 16;
    return {sps, pps};
}

// Checks run in a fixed order and only the first mismatch is reported. Field coding, excess
// reference frames, POC type 1, weighted prediction and redundant or bottom-field syntax are
// tested on the encoder's side only; the other fields must match exactly.
QString incompatibility(const Sps& a, const Pps& ap, const Sps& b, const Pps& bp) {
    auto differs = [](const char* what, int x, int y) {
        return QString("%1 is %2 in the encoder's stream but %3 in the target")
            .arg(what)
            .arg(x)
            .arg(y);
    };
    if (a.chromaFormatIdc != b.chromaFormatIdc)
        return differs("chroma_format_idc", a.chromaFormatIdc, b.chromaFormatIdc);
    // The message gives the luma depths in bits (value plus 8).
    if (a.bitDepthLumaMinus8 != b.bitDepthLumaMinus8 ||
        a.bitDepthChromaMinus8 != b.bitDepthChromaMinus8)
        return differs("bit depth", a.bitDepthLumaMinus8 + 8, b.bitDepthLumaMinus8 + 8);
    if (a.transformBypass != b.transformBypass)
        return differs("qpprime_y_zero_transform_bypass", a.transformBypass, b.transformBypass);
    if (!a.frameMbsOnly)
        return "the encoder coded fields";
    if (a.widthMbs != b.widthMbs || a.heightMapUnits != b.heightMapUnits)
        return QString("picture is %1x%2 in the encoder's stream but %3x%4 in the target")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    // The target may allow more reference frames than the encoder used, but not fewer.
    if (a.maxNumRefFrames > b.maxNumRefFrames)
        return differs("max_num_ref_frames", a.maxNumRefFrames, b.maxNumRefFrames);
    if (a.pocType == 1)
        return "picture order count type 1 is not rewritten";
    if (ap.cabac != bp.cabac)
        return differs("entropy_coding_mode_flag", ap.cabac, bp.cabac);
    if (ap.transform8x8 != bp.transform8x8)
        return differs("transform_8x8_mode_flag", ap.transform8x8, bp.transform8x8);
    if (ap.weightedPred || ap.weightedBipredIdc != 0)
        return "the encoder used weighted prediction";
    if (ap.chromaQpOffset != bp.chromaQpOffset)
        return differs("chroma_qp_index_offset", ap.chromaQpOffset, bp.chromaQpOffset);
    if (ap.secondChromaQpOffset != bp.secondChromaQpOffset)
        return differs("second_chroma_qp_index_offset", ap.secondChromaQpOffset,
                       bp.secondChromaQpOffset);
    if (ap.constrainedIntra != bp.constrainedIntra)
        return differs("constrained_intra_pred_flag", ap.constrainedIntra, bp.constrainedIntra);
    if (ap.redundantPicCnt || ap.bottomFieldPicOrder)
        return "the encoder's picture parameter set has fields the rewriter does not carry";
    return QString();
}

} // namespace korvex::forge::h264
