// Slice header rewriting between parameter sets (see H264SliceRewriter.h).
#include "H264SliceRewriter.h"

#include "H264Bits.h"

namespace korvex::forge::h264 {
namespace {

// Slice types 0 to 4; coded values 5 to 9 map onto the same kinds through the modulo below.
enum SliceKind { P = 0, B = 1, I = 2, SP = 3, SI = 4 };

// ref_pic_list_modification() of one list, copied element by element.
bool copyListModification(BitReader& r, BitWriter& w) {
    // Each ue is copied as read. idc 3 ends the list, the other accepted values (0 to 2, 4, 5)
    // carry one ue each, and a larger value, a short read or more than 64 entries fails.
    const bool present = r.flag();
    w.flag(present);
    if (!present)
        return true;
    for (int guard = 0; guard < 64; ++guard) {
        const uint32_t idc = r.ue();
        w.ue(idc);
        if (idc == 3)
            return true;
        if (idc > 5 || r.failed())
            return false;
        w.ue(r.ue()); // abs_diff_pic_num_minus1, long_term_pic_num or abs_diff_view_idx
    }
    return false;
}

// dec_ref_pic_marking(), copied.
bool copyRefPicMarking(BitReader& r, BitWriter& w, bool idr) {
    // IDR slices carry just two flags. Otherwise, with adaptive marking, operations carry one ue
    // (1, 2, 4, 6), two (3) or none (5), ending at 0; more than 64 operations fails.
    if (idr) {
        w.flag(r.flag()); // no_output_of_prior_pics_flag
        w.flag(r.flag()); // long_term_reference_flag
        return true;
    }
    const bool adaptive = r.flag();
    w.flag(adaptive);
    if (!adaptive)
        return true;
    for (int guard = 0; guard < 64; ++guard) {
        const uint32_t op = r.ue();
        w.ue(op);
        if (op == 0)
            return true;
        if (op > 6 || r.failed())
            return false;
        if (op == 1 || op == 3)
            w.ue(r.ue());
        if (op == 2)
            w.ue(r.ue());
        if (op == 3 || op == 6)
            w.ue(r.ue());
        if (op == 4)
            w.ue(r.ue());
    }
    return false;
}

} // namespace

QByteArray rewriteSlice(const QByteArray& nal, const SliceRewrite& s, int framesSinceIdr) {
    const int type = nalType(nal);
    if ((type != 1 && type != 5) || !s.srcPps.cabac || !s.dstPps.cabac)
        return QByteArray();
    const bool idr = type == 5;
    // Nonzero nal_ref_idc: only reference pictures carry dec_ref_pic_marking.
    const bool reference = (uint8_t(nal[0]) & 0x60) != 0;
    const QByteArray rbsp = nalToRbsp(nal);
    BitReader r(rbsp, 1);
    BitWriter w;
    w.bits(uint8_t(nal[0]), 8);

    w.ue(r.ue()); // first_mb_in_slice
    const uint32_t sliceType = r.ue();
    w.ue(sliceType);
    const int kind = int(sliceType % 5);
    if (kind == B || kind == SP || kind == SI)
        return QByteArray();
    r.ue(); // pic_parameter_set_id
    w.ue(uint32_t(s.dstPps.id));
    const uint32_t frameNum = r.bits(s.srcSps.log2MaxFrameNum);
    // Keeps the low bits: frame_num 200 with a 4-bit target becomes 200 & 15 = 8.
    w.bits(frameNum & ((1u << s.dstSps.log2MaxFrameNum) - 1u), s.dstSps.log2MaxFrameNum);
    if (idr)
        w.ue(r.ue()); // idr_pic_id
    if (s.srcSps.pocType == 0)
        r.bits(s.srcSps.log2MaxPocLsb);
    if (s.dstSps.pocType == 0) {
        // Twice the picture count, wrapped: framesSinceIdr 130 with 8 lsb bits gives 260 & 255 =
        // 4. A type 2 target writes nothing here.
        const uint32_t lsb = uint32_t(2 * framesSinceIdr) & ((1u << s.dstSps.log2MaxPocLsb) - 1u);
        w.bits(lsb, s.dstSps.log2MaxPocLsb);
    } else if (s.dstSps.pocType != 2) {
        return QByteArray();
    }

    if (kind == P) {
        // The active count is the source default unless the slice overrides it; the override is
        // written only if it differs from the target default, e.g. 2 active against a target
        // default of 1 writes ue(1).
        int active = s.srcPps.numRefIdxL0Default;
        if (r.flag())
            active = int(r.ue()) + 1;
        const bool override = active != s.dstPps.numRefIdxL0Default;
        w.flag(override);
        if (override)
            w.ue(uint32_t(active - 1));
    }
    if (kind != I && !copyListModification(r, w))
        return QByteArray();
    if (reference && !copyRefPicMarking(r, w, idr))
        return QByteArray();
    if (kind != I)
        w.ue(r.ue()); // cabac_init_idc
    // The absolute slice QP is re-expressed against the target: source 26 with delta +2 is 28,
    // written as -2 when the target starts at 30.
    const int sliceQp = s.srcPps.picInitQp + r.se();
    w.se(sliceQp - s.dstPps.picInitQp);

    uint32_t deblockIdc = 0;
    int32_t alpha = 0, beta = 0;
    // Without deblocking control in the source PPS the slice implies idc 0 and zero offsets.
    if (s.srcPps.deblockingControl) {
        deblockIdc = r.ue();
        if (deblockIdc != 1) {
            alpha = r.se();
            beta = r.se();
        }
    }
    // A target without deblocking control can only take slices that use the default filter
    // settings.
    if (s.dstPps.deblockingControl) {
        w.ue(deblockIdc);
        if (deblockIdc != 1) {
            w.se(alpha);
            w.se(beta);
        }
    } else if (deblockIdc != 0 || alpha != 0 || beta != 0) {
        return QByteArray();
    }
    if (r.failed())
        return QByteArray();

    // cabac_alignment_one_bits, then the byte-aligned slice data.
    while (!r.byteAligned())
        if (r.bits(1) != 1)
            return QByteArray();
    // Pads the new header with one bits to a byte boundary, as the CABAC slice data requires; the
    // data is then appended from the reader's byte offset and emulation prevention is reapplied
    // over the whole unit.
    w.alignWithOnes();
    return rbspToNal(w.bytes() + rbsp.mid(int(r.position() / 8)));
}

} // namespace korvex::forge::h264
