/*
 * Builds a catalogue of the Windows Media audio and video codec formats and turns the chosen
 * custom settings into saved profile text. The constructor enumerates each media type with a
 * profile manager. It tries each codec under the four modes of kPasses and stores each format that
 * one of those modes lists, tagged with that mode. BuildProfile creates an empty version 9 profile
 * and adds a video stream and an audio stream, each only if its present flag is set. It picks a
 * catalogue format by codec name and mode for video, or by description for audio, then saves the
 * result into ProfileText and ProfileTextLength. Refused property settings are collected as
 * numeric codes in the warnings string.
 */
#include "filters/ed_wmv_custom_profiles.h"

#include "platform/media/WmProfileManager.h"

#include <cmath>

using media::Failed;
using media::Succeeded;
using media::WMPropertyType;
using media::WMGuid::MediaTypeAudio;
using media::WMGuid::MediaTypeVideo;
namespace WMProperty = media::WMProperty;

namespace {

// Capacity, in characters, passed to the codec-name and stream-name queries.
constexpr int kNameBufferChars = 100;

// One enumeration mode: the Mode stamped on every format listed under it, and the enumeration
// settings made before listing.
struct Pass {
    std::uint8_t mode;
    bool setVbr; ///< set "_VBRENABLED" (and "_PASSESUSED" when it is TRUE)
    bool vbr;
    // Value given for "_PASSESUSED"; read only when vbr is true.
    std::uint32_t passes;
};

/// The four enumeration passes; audio's first pass keeps the codec's default (one-pass CBR).
const Pass kPasses[] = {{wmv::KX_SM_CBR, false, false, 0},
                        {wmv::KX_SM_VBR_Quality, true, true, 1},
                        {wmv::KX_SM_VBR_Bitrate, true, true, 2},
                        {wmv::KX_SM_VBR_PeakBitrate, true, true, 2}};

// Returns false when the manager refuses a setting, and the caller then skips this pass. Audio's
// CBR pass returns true without touching the codec, while video's CBR pass sets VBR off. For a VBR
// pass, PassesUsed is set only after VbrEnabled was accepted. Example: the KX_SM_VBR_Bitrate pass
// sets VbrEnabled to 1, then PassesUsed to 2.
bool ApplyPass(media::WMProfileManager& manager, const QString& majorType, std::uint32_t codec,
               const Pass& pass, bool video) {
    if (!pass.setVbr && !video)
        return true;
    if (!pass.vbr)
        return Succeeded(manager.SetCodecEnumerationSetting(
            majorType, codec, WMProperty::VbrEnabled, WMPropertyType::Bool, 0));
    return Succeeded(manager.SetCodecEnumerationSetting(majorType, codec, WMProperty::VbrEnabled,
                                                        WMPropertyType::Bool, 1)) &&
           Succeeded(manager.SetCodecEnumerationSetting(majorType, codec, WMProperty::PassesUsed,
                                                        WMPropertyType::Dword, pass.passes));
}

} // namespace

TKX_WMV_CustomProfile::TKX_WMV_CustomProfile() {
    EnumerateAudioCodecs();
    EnumerateVideoCodecs();
}

// Keeps one entry per codec even when every pass is refused. Each accepted pass appends its own
// formats to the codec's Formats, one pass after another.
void TKX_WMV_CustomProfile::EnumerateAudioCodecs() {
    AudioCodecs.clear();
    media::WMProfileManager manager;
    std::uint32_t count = 0;
    // Without a codec count the catalogue stays empty.
    if (Failed(manager.GetCodecInfoCount(MediaTypeAudio, count)))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        TKX_WMV_AudioCodec codec;
        (void)manager.GetCodecName(MediaTypeAudio, i, codec.Name, kNameBufferChars);
        for (const Pass& pass : kPasses) {
            if (!ApplyPass(manager, MediaTypeAudio, i, pass, false))
                continue;
            std::uint32_t formats = 0;
            (void)manager.GetCodecFormatCount(MediaTypeAudio, i, formats);
            for (std::uint32_t j = 0; j < formats; ++j) {
                media::WMStreamConfig config;
                TKX_WMV_AudioCodec_Format f;
                // A format whose description cannot be read is skipped entirely.
                if (Failed(manager.GetCodecFormatDesc(MediaTypeAudio, i, j, config, f.Description)))
                    continue;
                f.Mode = pass.mode;
                media::WMMediaType type;
                if (Succeeded(config.GetMediaType(type))) {
                    if (type.formatType == media::WMGuid::FormatWaveFormatEx) {
                        // Bytes per second become bits per second; quality-VBR formats have no
                        // fixed rate and store 0. Example: avgBytesPerSec 16000 gives Bitrate
                        // 128000.
                        f.Bitrate = pass.mode == wmv::KX_SM_VBR_Quality
                                        ? 0
                                        : std::int32_t(type.wave.avgBytesPerSec * 8);
                        f.Channels = std::uint8_t(type.wave.channels);
                        f.SampleRate = std::int32_t(type.wave.samplesPerSec);
                        f.BitsPerSample = std::uint8_t(type.wave.bitsPerSample);
                    }
                    // The media type is kept even when it is not WAVEFORMATEX, and then the
                    // numeric fields are left unfilled. A format whose media type cannot be read
                    // is still stored, with MediaType null.
                    f.MediaType = std::make_unique<media::WMMediaType>(std::move(type));
                }
                codec.Formats.push_back(std::move(f));
            }
        }
        AudioCodecs.push_back(std::move(codec));
    }
}

// Walks the same passes as the audio enumeration, but it records each format's stream name and
// media type, and reads no rate or size from the media type.
void TKX_WMV_CustomProfile::EnumerateVideoCodecs() {
    VideoCodecs.clear();
    media::WMProfileManager manager;
    std::uint32_t count = 0;
    if (Failed(manager.GetCodecInfoCount(MediaTypeVideo, count)))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        TKX_WMV_VideoCodec codec;
        (void)manager.GetCodecName(MediaTypeVideo, i, codec.Name, kNameBufferChars);
        for (const Pass& pass : kPasses) {
            if (!ApplyPass(manager, MediaTypeVideo, i, pass, true))
                continue;
            std::uint32_t formats = 0;
            (void)manager.GetCodecFormatCount(MediaTypeVideo, i, formats);
            for (std::uint32_t j = 0; j < formats; ++j) {
                media::WMStreamConfig config;
                if (Failed(manager.GetCodecFormat(MediaTypeVideo, i, j, config)))
                    continue;
                TKX_WMV_VideoCodec_Format f;
                f.Mode = pass.mode;
                (void)config.GetStreamName(f.StreamName, kNameBufferChars);
                media::WMMediaType type;
                if (Succeeded(config.GetMediaType(type)))
                    f.MediaType = std::make_unique<media::WMMediaType>(std::move(type));
                codec.Formats.push_back(std::move(f));
            }
        }
        VideoCodecs.push_back(std::move(codec));
    }
}

// Warnings start empty, and each refused check appends "code;". Example: a refused key-frame
// spacing and a refused media type give "158;159;".
void TKX_WMV_CustomProfile::BuildProfile(QString& warnings) {
    warnings.clear();
    auto warn = [&warnings](int code) { warnings += QString::number(code) + QLatin1Char(';'); };
    // A refused step adds its code; the build goes on either way.
    auto check = [&warn](media::HRESULT hr, int code) {
        if (Failed(hr))
            warn(code);
        return Succeeded(hr);
    };

    media::WMProfileManager manager;
    media::WMProfile profile;
    // The profile calls below refuse only arguments out of range; these are fixed or picked from
    // the catalogue.
    (void)manager.CreateEmptyProfile(media::WMT_VER_9_0, profile);
    (void)profile.SetName(ProfileName);
    (void)profile.SetDescription(ProfileDescription);

    if (VideoStreamPresent) {
        media::WMStreamConfig stream;
        (void)profile.CreateNewStream(MediaTypeVideo, stream);
        (void)stream.SetStreamNumber(1);
        (void)stream.SetStreamName(QStringLiteral("VideoStream1"));
        (void)stream.SetConnectionName(QStringLiteral("VS1"));

        // Takes the first format of the exactly named codec whose Mode equals VideoMode and that
        // has a media type. Without a match, the stream gets only its number, names, bit rate and
        // buffer window.
        const media::WMMediaType* picked = nullptr;
        for (const TKX_WMV_VideoCodec& codec : VideoCodecs) {
            if (codec.Name != VideoCodec)
                continue;
            for (const TKX_WMV_VideoCodec_Format& f : codec.Formats) {
                if (f.Mode == VideoMode && f.MediaType) {
                    picked = f.MediaType.get();
                    break;
                }
            }
            if (picked)
                break;
        }
        const bool quality = VideoMode == wmv::KX_SM_VBR_Quality;
        // Quality VBR leaves the bit rate unset. Otherwise kbit/s becomes bit/s, so VideoBitrate
        // 500 gives 500000, with a 5000 ms buffer window.
        if (!quality) {
            (void)stream.SetBitrate(std::uint32_t(VideoBitrate) * 1000);
            (void)stream.SetBufferWindow(5000);
        }
        if (picked) {
            // The media type is copied so that the catalogue entry stays unchanged; the chosen
            // size goes into both rectangles and into width and height.
            media::WMMediaType type = *picked;
            media::WMVideoInfo& v = type.video;
            v.source.right = v.target.right = VideoWidth;
            v.source.bottom = v.target.bottom = VideoHeight;
            v.bitRate = quality ? 0 : std::uint32_t(VideoBitrate) * 1000;
            v.bitErrorRate = 0;
            // Rounded to the nearest, halves to even. No rate gives no frame time, which the
            // stream refuses (code 159) instead of dividing by zero.
            const double frameTime = VideoFrameRate > 0 ? 1e7 / VideoFrameRate : 0.0;
            // Units are 100 ns. Example: 25 fps gives 400000, and 29.97 fps gives 333667.0003,
            // which rounds to 333667. A NaN rate, or a rate so small that the quotient is
            // infinite, also gives 0.
            v.avgTimePerFrame =
                std::isfinite(frameTime) ? std::int64_t(std::nearbyint(frameTime)) : 0;
            v.width = VideoWidth;
            v.height = VideoHeight;
            if (auto* props = stream.QueryInterface<media::IWMVideoMediaProps>()) {
                if (quality)
                    check(props->SetQuality(VideoQuality), 157);
                // Seconds become 100 ns units, so an interval of 10 gives 100000000.
                check(props->SetMaxKeyFrameSpacing(std::int64_t(VideoKeyFrameInterval) * 10000000),
                      158);
                check(props->SetMediaType(type), 159);
            }
            if (auto* vault = stream.QueryInterface<media::IWMPropertyVault>()) {
                if (VideoMode != wmv::KX_SM_CBR)
                    check(vault->SetProperty(WMProperty::VbrEnabled, WMPropertyType::Bool, 1), 160);
                // Quality VBR with a positive quality sets the quality and zeroes the peak rate
                // and window. Peak-bitrate mode sets only a positive peak, converted from kbit/s.
                if (quality && VideoQuality > 0) {
                    check(vault->SetProperty(WMProperty::VbrQuality, WMPropertyType::Dword,
                                             VideoQuality),
                          161);
                    check(vault->SetProperty(WMProperty::PeakBitrate, WMPropertyType::Dword, 0),
                          162);
                    check(
                        vault->SetProperty(WMProperty::PeakBufferWindow, WMPropertyType::Dword, 0),
                        163);
                }
                if (VideoMode == wmv::KX_SM_VBR_PeakBitrate && VideoPeakBitrate > 0)
                    check(vault->SetProperty(WMProperty::PeakBitrate, WMPropertyType::Dword,
                                             std::uint32_t(VideoPeakBitrate) * 1000),
                          164);
            }
        }
        (void)profile.AddStream(stream);
    }

    // The audio stream is created at once but is numbered, named and added only when a format
    // matches AudioFormat.
    if (AudioStreamPresent) {
        media::WMStreamConfig stream;
        (void)profile.CreateNewStream(MediaTypeAudio, stream);
        // The match is by description alone, so among equal descriptions from several passes the
        // first one listed wins, whatever its Mode.
        const TKX_WMV_AudioCodec_Format* picked = nullptr;
        for (const TKX_WMV_AudioCodec& codec : AudioCodecs) {
            if (codec.Name != AudioCodec)
                continue;
            for (const TKX_WMV_AudioCodec_Format& f : codec.Formats) {
                if (f.Description == AudioFormat) {
                    picked = &f;
                    break;
                }
            }
            if (picked)
                break;
        }
        if (picked) {
            (void)stream.SetStreamNumber(2);
            (void)stream.SetStreamName(QStringLiteral("AudioStream1"));
            (void)stream.SetConnectionName(QStringLiteral("AS1"));
            // The rate comes from the media type's bytes per second times 8, or else from the
            // stored Bitrate; quality VBR leaves it unset.
            if (AudioMode != wmv::KX_SM_VBR_Quality)
                (void)stream.SetBitrate(picked->MediaType
                                            ? picked->MediaType->wave.avgBytesPerSec * 8
                                            : std::uint32_t(picked->Bitrate));
            if (picked->MediaType)
                (void)stream.QueryInterface<media::IWMMediaProps>()->SetMediaType(
                    *picked->MediaType);
            // The stream is added unless the last checked vault call was refused or the stream has
            // no property vault.
            bool add = true;
            if (auto* vault = stream.QueryInterface<media::IWMPropertyVault>()) {
                if (AudioMode != wmv::KX_SM_CBR)
                    add = check(vault->SetProperty(WMProperty::VbrEnabled, WMPropertyType::Bool, 1),
                                165);
                if (AudioMode == wmv::KX_SM_VBR_PeakBitrate) {
                    // Peak-bitrate mode without a positive peak reports 168 and sets no peak
                    // properties; add keeps its earlier value.
                    if (AudioPeakBitrate < 1) {
                        warn(168);
                    } else {
                        add =
                            check(vault->SetProperty(WMProperty::PeakBitrate, WMPropertyType::Dword,
                                                     std::uint32_t(AudioPeakBitrate) * 1000),
                                  166);
                        add = check(vault->SetProperty(WMProperty::PeakBufferWindow,
                                                       WMPropertyType::Dword, 1500),
                                    167);
                    }
                }
                if (AudioMode == wmv::KX_SM_VBR_Quality && AudioQuality > 0) {
                    add = check(vault->SetProperty(WMProperty::VbrQuality, WMPropertyType::Dword,
                                                   AudioQuality),
                                169);
                    add = check(
                        vault->SetProperty(WMProperty::PeakBitrate, WMPropertyType::Dword, 0), 170);
                    add = check(
                        vault->SetProperty(WMProperty::PeakBufferWindow, WMPropertyType::Dword, 0),
                        171);
                }
            } else {
                add = false;
            }
            if (add)
                (void)profile.AddStream(stream);
        }
    }

    // A failed save leaves text empty, and ProfileText becomes empty. Otherwise the first
    // character is overwritten with U+FEFF, and the length reported by the manager is stored
    // beside the text.
    QString text;
    std::uint32_t length = 0;
    (void)manager.SaveProfile(profile, text, length);
    if (!text.isEmpty())
        text[0] = QChar(char16_t(0xFEFF));
    ProfileText = text;
    ProfileTextLength = length;
}
