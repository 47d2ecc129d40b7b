#pragma once

// The engine's own FLV output: one filter that encodes video (input 1) and audio (input 2) and
// writes the file itself. Calling order: fill the settings, codes, graph, texts and handlers;
// CreateFilter; when it succeeds QueryConfig and, when that succeeds, ApplySettings; then
// ConnectInputAt(1, video) and ConnectInputAt(2, audio). Graph-building thread only.

#include "filters/DSBaseFilter.h"
#include "platform/media/FlvEncoderFilter.h"

#include <cstdint>

class TDSVHFLVEncoder : public TDSBaseFilter {
public:
    TDSVHFLVEncoder() { FilterName = QStringLiteral("VH FLV Encoder"); }

    std::int32_t AudioBitrate = 128;      ///< kbit/s
    std::int32_t AudioChannels = 2;       ///< 1 = mono, anything else stereo
    std::int32_t AudioSampleRate = 44100; ///< Hz
    QString FileName;
    bool ConfigReady = false;
    std::int32_t VideoBitrate = 500;       ///< kbit/s
    media::IVHFLVConfig* Config = nullptr; ///< borrowed from Filter

    /// Creates the filter and hands it FileName; false when it cannot be created or added
    /// (reported with CreateErrorCode / AddErrorCode) or offers no file-sink interface.
    bool CreateFilter() override;
    bool QueryConfig();
    /// Audio record first, then the video record (which still carries the audio flags).
    void ApplySettings();
    void ReleaseFilter() override;

    /// The audio flags of an FLV audio tag for a rate and channel count: 4 for 11025 Hz, 8 for
    /// 22050, 12 for 44100 and every other rate; plus 1 unless mono.
    static std::int32_t AudioFlags(std::int32_t sampleRate, std::int32_t channels);
};
