#pragma once

// The audio DSP stage put between an audio group and its output chain, and the names of the
// presets its equalizer and reverb effects take. The engine keeps one TKXDSP per audio group
// for its whole life, so the effects set on it apply to every run; the filter itself exists for
// one run. Graph-building thread (EffectItems: the owner's thread, not during a run).

#include "filters/DSBaseFilter.h"
#include "platform/media/EffectFilters.h"

#include <QStringList>

#include <array>
#include <vector>

/// Equalizer presets; an equalizer effect names its preset by index into this table.
extern const std::array<const char*, media::kEqualizerPresetCount> kEqualizerPresetNames;
/// Reverb presets; a reverb effect names its preset by index into this table.
extern const std::array<const char*, media::kReverbPresetCount> kReverbPresetNames;

class TKXDSP : public TDSBaseFilter {
public:
    TKXDSP();

    std::vector<media::AudioEffect> EffectItems;
    QStringList EqualizerPresets; ///< the equalizer preset names
    bool DSPReady = false;
    media::IAudioDSP* DSP = nullptr; ///< borrowed from Filter

    /// Creates the filter with the DSP class (the owner calls CreateFromCLSID for it).
    bool CreateFilter() override;
    bool QueryDSP();
    /// Hands every effect item to the filter, in order; nothing without DSP. False when the
    /// filter refused one (it then keeps the ones before).
    bool ApplyEffects();
    /// Forgets the effect items and the control interface.
    void ClearEffects();
    void ReleaseFilter() override;
};
