/*
 * Tests the FLV encoder wrapper and filter. It checks the audio flag value the wrapper derives
 * from a rate and a channel count, and the order and content of the settings it pushes through the
 * configuration interface. It also checks that the filter refuses audio settings MP3 cannot carry.
 * A recording fake takes the encoder's place so that the wrapper's calls can be inspected.
 */
#include "FakeFilter.h"
#include "filters/FLVEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what the wrapper hands the encoder's configuration interface.
class RecordingFlvFilter : public FakeFilter, public media::IVHFLVConfig {
public:
    // One intercepted call: which setter ran, and a copy of the record it was given.
    struct Call {
        char which; // 'a' audio, 'v' video
        media::FlvSettingsRecord record;
    };
    media::HRESULT SetVideoSettings(const media::FlvSettingsRecord* r) override {
        calls.push_back({'v', *r});
        return media::S_OK;
    }
    media::HRESULT SetAudioSettings(const media::FlvSettingsRecord* r) override {
        calls.push_back({'a', *r});
        return media::S_OK;
    }
    std::vector<Call> calls;
};

TEST(FlvEncoder, AudioFlagsFollowTheTagLayout) {
    struct {
        int rate;
        int channels;
        int flags;
    } cases[] = {
        {22050, 2, 9}, {44100, 1, 12}, {48000, 2, 13}, {11025, 1, 4},
        {11025, 6, 5}, {8000, 1, 12},  {22050, 0, 9},  {44100, 2, 13},
    };
    // Read from the table: the lowest bit is stereo and is set for any channel count but 1,
    // including 0 and 6. The rest is the rate: 4 for 11025, 8 for 22050 and 12 for any other rate.
    // So 48000 Hz stereo gives 12 + 1 = 13.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        EXPECT_EQ(TDSVHFLVEncoder::AudioFlags(c.rate, c.channels), c.flags);
        // The encoder reads the same rate and stereo bit back.
        const int rate = media::FlvEncoderFilter::SampleRateOfFlags(c.flags);
        // Only 11025 and 22050 come back unchanged; every other rate reads back as 44100.
        EXPECT_EQ(rate, c.rate == 11025 || c.rate == 22050 ? c.rate : 44100);
    }
}

TEST(FlvEncoder, ApplySettingsSendsAudioThenVideoWithTheAudioFlags) {
    auto fake = std::make_shared<RecordingFlvFilter>();
    TDSVHFLVEncoder flv;
    flv.ApplySettings(); // no interface yet: nothing happens
    flv.Filter = fake;
    flv.AudioBitrate = 96;
    flv.AudioSampleRate = 22050;
    flv.AudioChannels = 2;
    flv.VideoBitrate = 700;
    // QueryConfig runs after Filter is set; it must succeed and set ConfigReady before
    // ApplySettings sends anything.
    ASSERT_TRUE(flv.QueryConfig());
    EXPECT_TRUE(flv.ConfigReady);
    flv.ApplySettings();
    ASSERT_EQ(fake->calls.size(), 2u);
    EXPECT_EQ(fake->calls[0].which, 'a');
    EXPECT_EQ(fake->calls[0].record.bitrate, 96);
    EXPECT_EQ(fake->calls[0].record.flags, 9);
    EXPECT_EQ(fake->calls[1].which, 'v');
    EXPECT_EQ(fake->calls[1].record.bitrate, 700);
    // The video record carries the audio flags too: 9, from 22050 Hz stereo.
    EXPECT_EQ(fake->calls[1].record.flags, 9);
    flv.ReleaseFilter();
    EXPECT_FALSE(flv.ConfigReady);
    EXPECT_EQ(flv.Config, nullptr);
}

TEST(FlvEncoder, FilterRefusesWhatMp3CannotCarry) {
    media::EnsureMediaInitialized();
    media::FlvEncoderFilter filter;
    // There is no MP3 rate of 5512 Hz, so this record is refused.
    media::FlvSettingsRecord record{64, media::FlvAudio::Rate5512 | media::FlvAudio::Stereo};
    EXPECT_EQ(filter.SetAudioSettings(&record), media::E_INVALIDARG);
    record = {400, media::FlvAudio::Rate22050};
    EXPECT_EQ(filter.SetAudioSettings(&record), media::S_OK);
    // Below 32 kHz MP3 stops at 160 kbit/s.
    EXPECT_EQ(filter.CurrentSettings().audioKbps, 160);
    EXPECT_EQ(filter.CurrentSettings().sampleRate, 22050);
    // The flags carry no Stereo bit, so one channel.
    EXPECT_EQ(filter.CurrentSettings().channels, 1);
    record = {0, 0};
    // A zero video bit rate is refused, and so is an empty output file name.
    EXPECT_EQ(filter.SetVideoSettings(&record), media::E_INVALIDARG);
    EXPECT_EQ(filter.SetFileName(QString()), media::E_INVALIDARG);
}

} // namespace
