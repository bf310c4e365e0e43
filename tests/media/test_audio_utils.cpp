/*
 * Tests the audio decoder helpers: parsing an ADTS header into one shared set of codec parameters,
 * and decoding AAC packets into interleaved 16-bit PCM through a resampler. Header cases check
 * codec, tag, profile, rate, channel count and the two-byte decoder config stored in extradata;
 * rejected input must leave the previously stored values untouched. The decode fixture builds a
 * decoder from a clip made by encodeAac and feeds its packets one at a time.
 */
#include "media_fixture.h"
#include "velsor_aud_enc.h"

#include <gtest/gtest.h>

#include <array>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace media_test;

namespace {

// header is a full seven-byte ADTS header; config is the two-byte decoder config the parser must
// place in extradata for it.
struct AdtsCase {
    const char* name;
    std::array<uint8_t, 7> header;
    int profile;
    int sampleRate;
    int channels;
    std::array<uint8_t, 2> config;
};

class AdtsHeader : public ::testing::TestWithParam<AdtsCase> {};

// The parameters are shared state that every parse overwrites, so each case reads what its own
// parse just stored.
TEST_P(AdtsHeader, FillsSharedAudioParameters) {
    const AdtsCase& c = GetParam();
    ASSERT_EQ(0, __adec_utils_parse_aac_adts_info(c.header.data(), c.header.size()));
    const AVCodecParameters* par = adec_utils_shared_audio_params();
    EXPECT_EQ(AV_CODEC_ID_AAC, par->codec_id);
    EXPECT_EQ(MKTAG('m', 'p', '4', 'a'), par->codec_tag);
    EXPECT_EQ(c.profile, par->profile);
    EXPECT_EQ(c.sampleRate, par->sample_rate);
    EXPECT_EQ(c.channels, par->ch_layout.nb_channels);
    ASSERT_EQ(2, par->extradata_size);
    EXPECT_EQ(c.config[0], par->extradata[0]);
    EXPECT_EQ(c.config[1], par->extradata[1]);
}

// The lambda gives each instance its case name in test output.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdtsHeader,
    ::testing::Values(
        AdtsCase{"lc_44100_stereo", {0xFF, 0xF1, 0x50, 0x80, 0, 0, 0}, 1, 44100, 2, {0x12, 0x10}},
        // Channel configuration 0 (defined in-band) is taken as stereo.
        AdtsCase{"config0_as_stereo", {0xFF, 0xF1, 0x4C, 0x00, 0, 0, 0}, 1, 48000, 2, {0x11, 0x90}},
        // MPEG-2 ID bit and CRC present still parse.
        AdtsCase{
            "mpeg2_with_crc_mono", {0xFF, 0xF8, 0x54, 0x40, 0, 0, 0}, 1, 32000, 1, {0x12, 0x88}},
        AdtsCase{"main_8000", {0xFF, 0xF1, 0x2C, 0x40, 0, 0, 0}, 0, 8000, 1, {0x0D, 0x88}}),
    [](const auto& info) { return std::string(info.param.name); });

// A good header is parsed first so the stored values are known: 44100 Hz, two channels and first
// config byte 0x12, the same as the lc_44100_stereo case. Each refused input must leave all three
// in place, and a null pointer with a plausible length is refused too.
TEST(AdtsHeaderRejects, NonHeadersLeaveParametersUnchanged) {
    const uint8_t good[7] = {0xFF, 0xF1, 0x50, 0x80, 0, 0, 0};
    ASSERT_EQ(0, __adec_utils_parse_aac_adts_info(good, sizeof good));
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // too_short holds three bytes, fewer than a header needs.
    const Bad cases[] = {
        {"no_sync", {0x00, 0x00, 0x4C, 0x00, 0, 0, 0}},
        {"layer_not_zero", {0xFF, 0xF3, 0x4C, 0x00, 0, 0, 0}},
        {"reserved_rate_index_13", {0xFF, 0xF1, 0x74, 0x80, 0, 0, 0}},
        {"reserved_rate_index_15", {0xFF, 0xF1, 0x7C, 0x80, 0, 0, 0}},
        {"too_short", {0xFF, 0xF1, 0x4C}},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(ADEC_ERR_NOT_ADTS,
                  __adec_utils_parse_aac_adts_info(bad.bytes.data(), bad.bytes.size()));
        const AVCodecParameters* par = adec_utils_shared_audio_params();
        EXPECT_EQ(44100, par->sample_rate);
        EXPECT_EQ(2, par->ch_layout.nb_channels);
        EXPECT_EQ(0x12, par->extradata[0]);
    }
    EXPECT_EQ(ADEC_ERR_NOT_ADTS, __adec_utils_parse_aac_adts_info(nullptr, 7));
}

// An opened AAC decoder fed from a real encoded clip.
class AacDecode : public ::testing::Test {
protected:
    // Six frames are encoded and at least four packets are required. The clip's extradata goes
    // into codecpar, with zeroed padding, and is copied into the context before opening, so the
    // decoder receives the encoder's config; the resampler setup must report 1.
    void SetUp() override {
        clip = encodeAac(6);
        ASSERT_GE(clip.packets.size(), 4u);
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        ctx.codec_ctx = avcodec_alloc_context3(codec);
        ctx.codecpar = avcodec_parameters_alloc();
        ctx.codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        ctx.codecpar->codec_id = AV_CODEC_ID_AAC;
        ctx.codecpar->sample_rate = kSampleRate;
        av_channel_layout_default(&ctx.codecpar->ch_layout, kChannels);
        ctx.codecpar->extradata =
            static_cast<uint8_t*>(av_mallocz(clip.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(ctx.codecpar->extradata, clip.extradata.data(), clip.extradata.size());
        ctx.codecpar->extradata_size = int(clip.extradata.size());
        avcodec_parameters_to_context(ctx.codec_ctx, ctx.codecpar);
        ASSERT_EQ(0, avcodec_open2(ctx.codec_ctx, codec, nullptr));
        ctx.packet = av_packet_alloc();
        ctx.frame = av_frame_alloc();
        ASSERT_EQ(1, adec_utils_init_resampler(&ctx));
    }
    // Frees everything SetUp allocated.
    void TearDown() override {
        adec_utils_release_resampler(&ctx);
        av_packet_free(&ctx.packet);
        av_frame_free(&ctx.frame);
        avcodec_free_context(&ctx.codec_ctx);
        avcodec_parameters_free(&ctx.codecpar);
    }
    // Unreferencing first drops the previous payload, so ctx.packet holds only the chosen packet.
    void load(size_t index) {
        av_packet_unref(ctx.packet);
        av_new_packet(ctx.packet, int(clip.packets[index].data.size()));
        memcpy(ctx.packet->data, clip.packets[index].data.data(), clip.packets[index].data.size());
    }
    EncodedStream clip;
    ADEC_FFMPEG_CONTEXT ctx{};
};

// Every packet must come back as 1024 stereo samples of 2 bytes, 1024 × 2 × 2 = 4096 bytes, while
// samples keeps a running total over all calls. A 0.4 tone peaks near 13107 on the 16-bit scale,
// far above the 1000 threshold.
TEST_F(AacDecode, EachPacketGivesOneFrameOfInterleaved16BitPcm) {
    std::vector<uint8_t> out(256 * 1024);
    int samples = 0;
    int64_t nonSilent = 0;
    for (size_t i = 0; i < clip.packets.size(); i++) {
        load(i);
        int bytes = -1;
        ASSERT_EQ(0, adec_decode_ffmpeg(&ctx, out.data(), &bytes, &samples, int(out.size())));
        EXPECT_EQ(kAacFrameSamples * kChannels * 2, bytes) << "packet " << i;
        const auto* pcm = reinterpret_cast<const int16_t*>(out.data());
        for (int s = 0; s < bytes / 2; s++)
            nonSilent += pcm[s] > 1000 || pcm[s] < -1000;
    }
    EXPECT_EQ(int(clip.packets.size()) * kAacFrameSamples, samples);
    // The 0.4 full-scale tone comes back as loud samples, not as silence or noise-free zeros.
    EXPECT_GT(nonSilent, 1000);
}

// The buffer is 4095 bytes, one short of a decoded frame, and filled with 0xA5 so any write shows.
// The call must return -1, set samples to 0 and leave every byte as it was; the next packet must
// then decode normally into a large buffer.
TEST_F(AacDecode, FrameLargerThanCapacityFailsWithoutWriting) {
    std::vector<uint8_t> out(kAacFrameSamples * kChannels * 2 - 1, 0xA5);
    int samples = 0, bytes = 77;
    load(0);
    EXPECT_EQ(-1, adec_decode_ffmpeg(&ctx, out.data(), &bytes, &samples, int(out.size())));
    EXPECT_EQ(0, samples);
    for (uint8_t b : out)
        ASSERT_EQ(0xA5, b);
    // The decoder is left ready for the next packet.
    std::vector<uint8_t> big(64 * 1024);
    load(1);
    EXPECT_EQ(0, adec_decode_ffmpeg(&ctx, big.data(), &bytes, &samples, int(big.size())));
    EXPECT_EQ(kAacFrameSamples * kChannels * 2, bytes);
}

} // namespace
