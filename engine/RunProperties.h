#pragma once
// The engine's general, video and audio properties that a run reads, as one group: the engine's
// published properties read and write these fields, and a run copies the whole group when it
// starts (RunSettings derives from it). The format chains' settings are groups of their own
// (ChainSettings, TKXWMVSettings), and so are the preview screen's (TDSScreenSettings).

#include "engine/KXTypes.h"

#include <QString>

namespace engine {

struct OutputProperties {
    kx::TKXOutputFormat format = kx::Format_AVI;
    kx::TKXMode mode = kx::Mode_Convert;
    bool debugMode = false;
    QString debugDir;
    QString outputFileName; ///< the name the caller asked for
    double videoFrameRate = 25.0;
    bool videoResize = false;
    int videoResizeWidth = 640;
    int videoResizeHeight = 480;
    bool videoUseEffects = false;
    bool videoAvi10Compability = false; ///< kept for callers; no chain reads it
    bool videoPreviewEnabled = true;    ///< kept for callers; no chain reads it
    kx::TKXVideoRenderer videoRenderer = kx::VR_VideoRenderer; ///< handed to the preview screen
    bool audioEffectsEnabled = false;
    bool audioPreviewEnabled = false;

    bool operator==(const OutputProperties&) const = default;
};

} // namespace engine
