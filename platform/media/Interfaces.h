#pragma once

#include "platform/media/Result.h"

#include <QString>
#include <QVariant>

namespace media {

/// File-name control of a writing filter.
class IFileSinkFilter {
public:
    virtual ~IFileSinkFilter() = default;
    [[nodiscard]] virtual HRESULT SetFileName(const QString& fileName) = 0;
    [[nodiscard]] virtual HRESULT GetCurFile(QString& fileName) const = 0;
};

/// The extended variant; a filter offering it also offers the plain one.
class IFileSinkFilter2 : public IFileSinkFilter {
public:
    [[nodiscard]] virtual HRESULT SetMode(int flags) = 0;
};

/// Direct access to the properties of the element behind a filter (bit rates, modes...).
class IElementProperties {
public:
    virtual ~IElementProperties() = default;
    /// E_INVALIDARG when the element has no such property or the value does not convert.
    [[nodiscard]] virtual HRESULT SetElementProperty(const char* name, const QVariant& value) = 0;
    virtual QVariant ElementProperty(const char* name) const = 0;
};

/// One picture effect of the video effects stage. `level` means, per kind:
/// Brightness -1..1 (0 = unchanged), Contrast and Saturation 0..2 (1 = unchanged),
/// Hue -1..1 (0 = unchanged), Blur 0..20 (the blur's radius in pixels); the other kinds take
/// no level.
enum class VideoEffectKind {
    Brightness,
    Contrast,
    Saturation,
    Hue,
    Grayscale,
    FlipHorizontal,
    FlipVertical,
    Rotate180,
    Blur,
    Solarize,
    Chromium,
    Edge,
    Aging,
    Warp,
};

struct VideoEffect {
    VideoEffectKind kind = VideoEffectKind::Brightness;
    double level = 0.0;
};

/// Control of the video effects stage. Effects are added before the graph runs; clearing
/// also works while it runs (the stage then passes pictures through unchanged). Any thread.
class IVideoEffects {
public:
    virtual ~IVideoEffects() = default;
    /// E_INVALIDARG for a level outside the kind's range; VFW_E_WRONG_STATE once running.
    [[nodiscard]] virtual HRESULT AddEffect(const VideoEffect& effect) = 0;
    [[nodiscard]] virtual HRESULT ClearEffects() = 0;
};

/// One sound effect of an audio DSP stage. Equalizer and Reverb take a preset index into their
/// preset tables (19 equalizer presets, 31 reverb presets); Echo takes a delay in ms (1..5000),
/// an intensity and a feedback (0..1 each); Amplify takes a gain factor (0..10).
enum class AudioEffectKind { Equalizer, Reverb, Echo, Amplify };

struct AudioEffect {
    AudioEffectKind kind = AudioEffectKind::Equalizer;
    int preset = 0;
    double delayMs = 0.0;
    double intensity = 0.0;
    double feedback = 0.0;
    double gain = 1.0;
};

/// Control of an audio DSP stage: it passes audio through unchanged while it has no effect.
/// Effects are added before the graph runs. Graph-building thread.
class IAudioDSP {
public:
    virtual ~IAudioDSP() = default;
    /// E_INVALIDARG for a preset or value outside its range; VFW_E_WRONG_STATE once running.
    [[nodiscard]] virtual HRESULT AddEffect(const AudioEffect& effect) = 0;
    [[nodiscard]] virtual HRESULT ClearEffects() = 0;
    virtual int EffectCount() const = 0;
};

} // namespace media
