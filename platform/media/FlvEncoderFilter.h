#pragma once

// The FLV encoder: FLV1 video (our libavcodec element) and MP3 audio multiplexed into an FLV
// file that the filter writes itself. Video on input 1, audio on input 2, the file name through
// IFileSinkFilter, bit rates and the audio format through IVHFLVConfig. The insides are built
// when the graph runs, from the inputs that are connected by then.

#include "platform/media/detail/GstFilter.h"

#include <cstdint>

namespace media {

namespace FlvClsid {
inline const QString Encoder = QStringLiteral("{4BB67D13-46AE-4EDB-8062-6B62795A8FB2}");
} // namespace FlvClsid

/// The audio flags of an FLV audio tag: bit 0 stereo, bits 2-3 the sound rate.
namespace FlvAudio {
inline constexpr std::int32_t Stereo = 0x1;
inline constexpr std::int32_t Rate5512 = 0x0;
inline constexpr std::int32_t Rate11025 = 0x4;
inline constexpr std::int32_t Rate22050 = 0x8;
inline constexpr std::int32_t Rate44100 = 0xC;
inline constexpr std::int32_t RateMask = 0xC;
} // namespace FlvAudio

/// One settings record: a bit rate (kbit/s) and the audio flags.
struct FlvSettingsRecord {
    std::int32_t bitrate = 0;
    std::int32_t flags = 0;
};

class IVHFLVConfig {
public:
    virtual ~IVHFLVConfig() = default;
    /// The video bit rate in kbit/s (the flags member is not read). E_INVALIDARG for a rate
    /// below 1 or once the filter is built.
    [[nodiscard]] virtual HRESULT SetVideoSettings(const FlvSettingsRecord* record) = 0;
    /// The MP3 bit rate in kbit/s and the audio flags. E_INVALIDARG for a sound rate MP3 has no
    /// form for (5512 Hz) or once the filter is built.
    [[nodiscard]] virtual HRESULT SetAudioSettings(const FlvSettingsRecord* record) = 0;
};

class FlvEncoderFilter final : public detail::GstFilter,
                               public IFileSinkFilter,
                               public IVHFLVConfig {
public:
    struct Settings {
        int videoKbps = 500;
        int audioKbps = 128;
        int sampleRate = 44100;
        int channels = 2;
    };

    FlvEncoderFilter();

    [[nodiscard]] HRESULT SetFileName(const QString& fileName) override;
    [[nodiscard]] HRESULT GetCurFile(QString& fileName) const override;
    [[nodiscard]] HRESULT SetVideoSettings(const FlvSettingsRecord* record) override;
    [[nodiscard]] HRESULT SetAudioSettings(const FlvSettingsRecord* record) override;

    const Settings& CurrentSettings() const { return settings_; }
    /// The sample rate an FLV audio tag's rate bits stand for.
    static int SampleRateOfFlags(std::int32_t flags);

    [[nodiscard]] HRESULT PrepareForConnect(detail::GstPin* pin) override;
    [[nodiscard]] HRESULT PrepareForRun() override;

private:
    [[nodiscard]] HRESULT Build();
    bool built_ = false;
    QString fileName_;
    Settings settings_;
};

} // namespace media
