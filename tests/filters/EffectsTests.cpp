/*
 * Checks the audio and video effect stages. The audio half compares the preset name tables with
 * the DSP stage: the gain lookup at both ends, AddEffect's range checks on the index, and the
 * wrapper's name, preset count and refusal to apply before a stage exists. The video half builds a
 * source, an effect stage and a null renderer for each effect kind and runs the graph
 * unsynchronised to completion. Each run checks that AddEffect is refused while the graph runs,
 * and that ClearEffects during the run still lets the stream finish.
 */
#include "ChainTestSupport.h"
#include "filters/ed_audio_effects.h"
#include "platform/media/FilterRegistry.h"

#include <gtest/gtest.h>

namespace {

// Presets are passed by index, so the order of the names is what callers rely on.
TEST(AudioEffects, PresetTablesAndTheStageAgreeOnEveryIndex) {
    EXPECT_STREQ(kEqualizerPresetNames.front(), "(Default)");
    EXPECT_STREQ(kEqualizerPresetNames[5], "Full Bass & Treble");
    EXPECT_STREQ(kEqualizerPresetNames[7], "Labtop");
    EXPECT_STREQ(kEqualizerPresetNames.back(), "Techno");
    EXPECT_STREQ(kReverbPresetNames.front(), "Alley");
    EXPECT_STREQ(kReverbPresetNames[9], "Forrest");
    EXPECT_STREQ(kReverbPresetNames.back(), "None");
    // Index 0 must give a table whose ten bands, 0 to 9, are all zero.
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ(media::AudioDspFilter::EqualizerGains(0)[band], 0.0); // "(Default)" is flat
    // The wrapper lists 19 presets, indexes 0 to 18, so 19 is the first index past the end and the
    // lookup gives null rather than a table.
    EXPECT_EQ(media::AudioDspFilter::EqualizerGains(19), nullptr);

    // The checks above use only static tables; constructing a stage needs the media layer
    // initialised first.
    media::EnsureMediaInitialized();
    struct {
        media::AudioEffectKind kind;
        int presets;
    } tables[] = {{media::AudioEffectKind::Equalizer, int(kEqualizerPresetNames.size())},
                  {media::AudioEffectKind::Reverb, int(kReverbPresetNames.size())}};
    for (const auto& t : tables) {
        media::AudioDspFilter stage;
        media::AudioEffect effect;
        effect.kind = t.kind;
        // Each index from 0 to count - 1 is accepted. When the loop ends, preset equals the count,
        // so the next call tries the first index out of range.
        for (effect.preset = 0; effect.preset < t.presets; ++effect.preset)
            EXPECT_EQ(stage.AddEffect(effect), media::S_OK) << effect.preset;
        EXPECT_EQ(stage.AddEffect(effect), media::E_INVALIDARG);
        effect.preset = -1;
        EXPECT_EQ(stage.AddEffect(effect), media::E_INVALIDARG);
        // Refused presets add nothing, so the count equals the number of valid indexes.
        EXPECT_EQ(stage.EffectCount(), t.presets);
    }
    TKXDSP dsp;
    EXPECT_EQ(dsp.FilterName, "Audio Effects");
    EXPECT_EQ(dsp.EqualizerPresets.size(), 19);
    EXPECT_FALSE(dsp.ApplyEffects()); // no stage yet
}

// Every picture effect builds from its element, takes the stream and runs to the end, also
// when it is cleared while the pictures flow.
TEST(VideoEffects, EveryKindRunsAndClearsWhileRunning) {
    using K = media::VideoEffectKind;
    // Each kind is paired with its parameter; kinds that take no value get 0.
    const media::VideoEffect effects[] = {
        {K::Brightness, 0.2}, {K::Contrast, 1.5}, {K::Saturation, 0.5},
        {K::Hue, -0.3},       {K::Grayscale, 0},  {K::FlipHorizontal, 0},
        {K::FlipVertical, 0}, {K::Rotate180, 0},  {K::Blur, 4},
        {K::Solarize, 0},     {K::Chromium, 0},   {K::Edge, 0},
        {K::Aging, 0},        {K::Warp, 0}};
    for (const media::VideoEffect& effect : effects) {
        for (const bool clear : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << int(effect.kind) << (clear ? " cleared" : ""));
            media::Graph graph;
            // 200 frames rather than the helper's default 25.
            media::FilterPtr source = chaintest::AddVideoSource(graph, 200);
            ASSERT_TRUE(source);
            media::HRESULT hr = media::E_FAIL;
            media::FilterPtr stage = media::CreateFilterFromClsid(media::Clsid::VideoEffects, hr);
            media::FilterPtr sink = media::CreateFilterFromClsid(media::Clsid::NullRenderer, hr);
            ASSERT_TRUE(stage && sink);
            (void)graph.AddFilter(stage, "Video Effects");
            (void)graph.AddFilter(sink, "Null Renderer");
            auto* control = stage->QueryInterface<media::IVideoEffects>();
            ASSERT_NE(control, nullptr);
            media::PinPtr stageIn, sinkIn;
            FindPin(stage.get(), 0, 1, stageIn);
            FindPin(sink.get(), 0, 1, sinkIn);
            ASSERT_EQ(graph.Connect(chaintest::OutputOf(source), stageIn), media::S_OK);
            // The effect goes in after the stage's input is linked and before its output is; once
            // the graph runs, the same call must give VFW_E_WRONG_STATE.
            ASSERT_EQ(control->AddEffect(effect), media::S_OK);
            ASSERT_EQ(graph.Connect(chaintest::OutputOf(stage), sinkIn), media::S_OK);
            graph.SetNoSyncSource();
            ASSERT_FALSE(media::Failed(graph.Run()));
            EXPECT_EQ(control->AddEffect(effect), media::VFW_E_WRONG_STATE);
            if (clear) {
                EXPECT_EQ(control->ClearEffects(), media::S_OK);
            }
            media::GraphEvent event;
            // Up to 100 waits of 200 ms, 20 s in all. Stream warnings are skipped; any other event
            // ends the wait.
            for (int i = 0; i < 100; ++i)
                if (graph.WaitForEvent(200, event) == media::S_OK &&
                    event.code != media::EC_STREAM_ERROR_STILLPLAYING)
                    break;
            (void)graph.Stop();
            EXPECT_EQ(event.code, media::EC_COMPLETE) << event.message.toStdString();
        }
    }
}

} // namespace
