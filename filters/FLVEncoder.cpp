/*
 * Builds the engine's FLV encoder filter. CreateFilter creates it and hands it FileName through
 * its file-sink interface. QueryConfig fetches the configuration interface and keeps the outcome
 * in ConfigReady. ApplySettings sends one audio and one video record through that interface, and
 * ReleaseFilter drops it before the base release. LastResult holds the outcome of the latest media
 * call.
 */
#include "filters/FLVEncoder.h"

// Example: 22050 Hz mono gives the 22050 flag alone; 48000 Hz stereo falls back to the 44100 flag
// plus Stereo.
std::int32_t TDSVHFLVEncoder::AudioFlags(std::int32_t sampleRate, std::int32_t channels) {
    std::int32_t flags = media::FlvAudio::Rate44100;
    if (sampleRate == 11025)
        flags = media::FlvAudio::Rate11025;
    else if (sampleRate == 22050)
        flags = media::FlvAudio::Rate22050;
    if (channels != 1)
        flags |= media::FlvAudio::Stereo;
    return flags;
}

bool TDSVHFLVEncoder::CreateFilter() {
    try {
        if (!CreateFromCLSID(media::FlvClsid::Encoder) || !Filter)
            return false;
        media::IFileSinkFilter* sink = nullptr;
        LastResult = QueryFilterInterface(sink);
        if (media::Failed(LastResult))
            return false;
        LastResult = sink->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

bool TDSVHFLVEncoder::QueryConfig() {
    ConfigReady = false;
    LastResult = QueryFilterInterface(Config);
    ConfigReady = media::Succeeded(LastResult);
    return ConfigReady;
}

void TDSVHFLVEncoder::ApplySettings() {
    if (!Config)
        return;
    media::FlvSettingsRecord record;
    record.bitrate = AudioBitrate;
    record.flags = AudioFlags(AudioSampleRate, AudioChannels);
    LastResult = Config->SetAudioSettings(&record);
    record.bitrate = VideoBitrate;
    LastResult = Config->SetVideoSettings(&record);
}

void TDSVHFLVEncoder::ReleaseFilter() {
    Config = nullptr;
    ConfigReady = false;
    TDSBaseFilter::ReleaseFilter();
}
