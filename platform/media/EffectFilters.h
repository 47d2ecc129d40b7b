#pragma once

// The video effects stage and the audio DSP stage, realised on GStreamer's picture and sound
// elements. Both pass their stream through unchanged while they hold no effect; their effect
// elements are put in place when the graph runs.

#include "platform/media/Interfaces.h"
#include "platform/media/detail/GstFilter.h"

#include <QMutex>

#include <vector>

namespace media {

namespace EffectsClsid {
inline const QString AudioDsp = QStringLiteral("{E90165B8-8E1C-4C96-AC89-266A20BB3EBD}");
} // namespace EffectsClsid

/// Sizes of the preset tables the DSP stage takes indices into.
inline constexpr int kEqualizerPresetCount = 19;
inline constexpr int kReverbPresetCount = 31;

/// True when the effect's level lies inside its kind's range.
bool IsValidVideoEffect(const VideoEffect& effect);

/// "Video Effects": one element per effect (videobalance, videoflip, gaussianblur, the
/// gaudieffects and effectv families), each behind a colour-space converter.
class VideoEffectsFilter final : public detail::GstFilter, public IVideoEffects {
public:
    VideoEffectsFilter();

    [[nodiscard]] HRESULT AddEffect(const VideoEffect& effect) override;
    [[nodiscard]] HRESULT ClearEffects() override;
    [[nodiscard]] HRESULT PrepareForRun() override;

private:
    struct Placed {
        VideoEffectKind kind;
        GstElement* element; ///< owned by the bin
    };
    mutable QMutex mutex_; ///< guards everything below: ClearEffects comes from any thread
    std::vector<VideoEffect> effects_;
    std::vector<Placed> placed_;
    bool built_ = false;
};

/// "Audio Effects": equalizer-10bands, freeverb, audioecho and volume, in the order the effects
/// were added, each behind a sample-format converter.
class AudioDspFilter final : public detail::GstFilter, public IAudioDSP {
public:
    AudioDspFilter();

    [[nodiscard]] HRESULT AddEffect(const AudioEffect& effect) override;
    [[nodiscard]] HRESULT ClearEffects() override;
    int EffectCount() const override { return int(effects_.size()); }
    [[nodiscard]] HRESULT PrepareForRun() override;

    /// The ten band gains (dB, 29 Hz .. 15 kHz) of an equalizer preset; null outside the table.
    static const double* EqualizerGains(int preset);

private:
    std::vector<AudioEffect> effects_;
    bool built_ = false;
};

} // namespace media
