/*
 * Declares the Standard MPEG encoder filter, which derives from detail::GstFilter and also
 * implements both configuration interfaces, so one object takes graph calls as well as setting
 * changes. The setters mirror the fields of a single Settings value, which CurrentSettings exposes
 * read-only. PrepareForConnect and PrepareForRun are the graph's hooks into the filter. The
 * private members hold that Settings value and the state of the private Build step.
 */
#pragma once

#include "platform/media/StandardMpeg.h"
#include "platform/media/detail/GstFilter.h"

namespace media {

/// The "Standard MPEG" encoder: video on input 1, audio on input 2, one multiplexed output.
/// Its insides (converters, encoders, multiplexer) are built from the settings when the
/// output is connected, or at the latest when the graph runs.
class StandardMpegFilter final : public detail::GstFilter,
                                 public IStandardMPEGConfig,
                                 public IStandardMPEGSettings {
public:
    // A default-constructed value asks for constant-bitrate video at 6000000 bit/s (floor 0,
    // ceiling 9000000) and 192000 bit/s stereo audio at 44100 Hz, with frame size and rate taken
    // from the input.
    struct Settings {
        std::int32_t outputFormat = StandardMpeg::OutMpeg2;
        std::int32_t constraint = StandardMpeg::ConNone;
        std::int32_t videoFormat = StandardMpeg::VidMpeg2;
        std::int32_t audioFormat = StandardMpeg::AudMpeg;
        std::int32_t width = 0;                 ///< pixels, 0 = the input's
        std::int32_t height = 0;                ///< pixels, 0 = the input's
        std::int32_t videoBitrate = 6000000;    ///< bit/s
        std::int32_t videoBitrateMin = 0;       ///< bit/s
        std::int32_t videoBitrateMax = 9000000; ///< bit/s
        std::int32_t audioBitrate = 192000;     ///< bit/s
        std::int32_t bitrateMode = StandardMpeg::ModeCbr;
        std::int32_t vbvBufferSize = 0;
        double frameRate = 0.0; ///< frames per second, 0 = the input's
        std::int32_t audioSampleRate = 44100;
        std::int32_t audioChannels = 2;
    };

    StandardMpegFilter();

    [[nodiscard]] HRESULT GetSettings(IStandardMPEGSettings*& settings) override;
    [[nodiscard]] HRESULT SetOutputFormat(std::int32_t outputFormat,
                                          std::int32_t constraint) override;
    [[nodiscard]] HRESULT SetAudioFormat(std::int32_t format) override;
    [[nodiscard]] HRESULT SetVideoFormat(std::int32_t format) override;
    [[nodiscard]] HRESULT SetWidth(std::int32_t pixels) override;
    [[nodiscard]] HRESULT SetHeight(std::int32_t pixels) override;
    [[nodiscard]] HRESULT SetVideoBitrate(std::int32_t bitsPerSecond) override;
    [[nodiscard]] HRESULT SetVideoBitrateMin(std::int32_t bitsPerSecond) override;
    [[nodiscard]] HRESULT SetVideoBitrateMax(std::int32_t bitsPerSecond) override;
    [[nodiscard]] HRESULT SetAudioBitrate(std::int32_t bitsPerSecond) override;
    [[nodiscard]] HRESULT SetVideoBitrateMode(std::int32_t mode) override;
    [[nodiscard]] HRESULT SetVBVBufferSize(std::int32_t size) override;
    [[nodiscard]] HRESULT SetFrameRate(double framesPerSecond) override;
    [[nodiscard]] HRESULT SetAudioSampleRate(std::int32_t hz) override;
    [[nodiscard]] HRESULT SetAudioChannels(std::int32_t channels) override;

    // The reference lives as long as the filter, and later setter calls show through it, so copy
    // the value to keep a snapshot.
    const Settings& CurrentSettings() const { return settings_; }

    [[nodiscard]] HRESULT PrepareForConnect(detail::GstPin* pin) override;
    [[nodiscard]] HRESULT PrepareForRun() override;

private:
    [[nodiscard]] HRESULT Build();
    bool built_ = false;
    HRESULT buildResult_ = S_OK;
    QString buildError_;
    Settings settings_;
};

} // namespace media
