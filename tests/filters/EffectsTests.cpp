#include "filters/ed_audio_effects.h"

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
    for (int band = 0; band < 10; ++band)
        EXPECT_EQ(media::AudioDspFilter::EqualizerGains(0)[band], 0.0); // "(Default)" is flat
    EXPECT_EQ(media::AudioDspFilter::EqualizerGains(19), nullptr);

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
        for (effect.preset = 0; effect.preset < t.presets; ++effect.preset)
            EXPECT_EQ(stage.AddEffect(effect), media::S_OK) << effect.preset;
        EXPECT_EQ(stage.AddEffect(effect), media::E_INVALIDARG);
        effect.preset = -1;
        EXPECT_EQ(stage.AddEffect(effect), media::E_INVALIDARG);
        EXPECT_EQ(stage.EffectCount(), t.presets);
    }
    TKXDSP dsp;
    EXPECT_EQ(dsp.FilterName, "Audio Effects");
    EXPECT_EQ(dsp.EqualizerPresets.size(), 19);
    EXPECT_FALSE(dsp.ApplyEffects()); // no stage yet
}

} // namespace
