/*
 * Builds the DV video encoder as a GStreamer bin of converter, scaler, rate changer, capsfilter
 * and encoder. It keeps a pointer to the capsfilter so the chosen TV system can be written into
 * it, once at construction and again on each accepted SetIFormatResolution. The AVI multiplexer
 * wraps one avimux element; its setters range-check their values, and the master stream, index
 * flag and mode are kept for the getters.
 */
#include "platform/media/DvFilters.h"

#include "platform/media/FilterRegistry.h"
#include "platform/media/detail/Caps.h"
#include "platform/media/detail/GstRef.h"

#include <gst/gst.h>

namespace media {

namespace {

// Null when the description does not parse; the constructor then finds no element, format_ stays
// null and ApplySystem does nothing. TRUE ghosts the unlinked end pads as the bin's own.
GstElement* DvEncoderBin() {
    // Our libavcodec element when registered; the stock libav wrapper otherwise.
    EnsureOwnEncodersRegistered();
    const detail::GstRef<GstElementFactory> own(gst_element_factory_find("rvavcodecvenc"));
    const char* encoder = own ? "rvavcodecvenc codec=dvvideo" : "avenc_dvvideo";
    const QByteArray description =
        QByteArray(
            "videoconvert name=convert ! videoscale ! videorate ! capsfilter name=format ! ") +
        encoder;
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    g_clear_error(&error);
    return bin;
}

} // namespace

DvEncoderFilter::DvEncoderFilter()
    : GstFilter(DvEncoderBin(), Clsid::DvVideoEncoder) {
    if (Element()) {
        // gst_bin_get_by_name returns a new reference; dropping it leaves the bin's, so format_ is
        // a borrowed pointer, valid while the bin lives.
        format_ = gst_bin_get_by_name(GST_BIN(Element()), "format");
        if (format_)
            gst_object_unref(format_); // the bin keeps it
        const detail::GstRef<GstElement> convert(
            gst_bin_get_by_name(GST_BIN(Element()), "convert"));
        if (convert && format_)
            detail::PreferInputColorimetry(convert.get(), format_);
    }
    ApplySystem();
}

void DvEncoderFilter::ApplySystem() {
    if (!format_)
        return;
    // Both systems give a 4:3 picture: NTSC 720 x 8/9 = 640 wide over 480 lines, PAL 720 x 16/15 =
    // 768 wide over 576.
    const bool ntsc = videoFormat_ == DvEnc::VideoFormatNtsc;
    // 4:3 pictures; videoscale letterboxes other shapes.
    const detail::GstCapsRef caps(
        ntsc ? gst_caps_from_string("video/x-raw,format=Y41B,width=720,height=480,"
                                    "framerate=30000/1001,pixel-aspect-ratio=8/9")
             : gst_caps_from_string("video/x-raw,format=I420,width=720,height=576,"
                                    "framerate=25/1,pixel-aspect-ratio=16/15"));
    g_object_set(format_, "caps", caps.get(), nullptr);
}

HRESULT DvEncoderFilter::SetIFormatResolution(int videoFormat, int dvFormat, int resolution, bool) {
    // Only NTSC or PAL with full-size DVSD passes; (PAL, DVSD, ResolutionHalf), for example,
    // returns E_INVALIDARG and leaves the system unchanged. The DVINFO flag is not used.
    if ((videoFormat != DvEnc::VideoFormatNtsc && videoFormat != DvEnc::VideoFormatPal) ||
        dvFormat != DvEnc::FormatDvsd || resolution != DvEnc::ResolutionFull)
        return E_INVALIDARG;
    videoFormat_ = videoFormat;
    ApplySystem();
    return S_OK;
}

HRESULT DvEncoderFilter::GetIFormatResolution(int& videoFormat, int& dvFormat,
                                              int& resolution) const {
    videoFormat = videoFormat_;
    dvFormat = DvEnc::FormatDvsd;
    resolution = DvEnc::ResolutionFull;
    return S_OK;
}

AviMuxFilter::AviMuxFilter()
    : GstFilter(gst_element_factory_make("avimux", nullptr), Clsid::AviMux) {}

HRESULT AviMuxFilter::SetMasterStream(int stream) {
    // -1 for none and any stream index pass; -2 and below fail.
    if (stream < -1)
        return E_INVALIDARG;
    masterStream_ = stream;
    return S_OK;
}
HRESULT AviMuxFilter::GetMasterStream(int& stream) const {
    stream = masterStream_;
    return S_OK;
}
HRESULT AviMuxFilter::SetOutputCompatibilityIndex(bool on) {
    compatibilityIndex_ = on;
    return S_OK;
}
HRESULT AviMuxFilter::GetOutputCompatibilityIndex(bool& on) const {
    on = compatibilityIndex_;
    return S_OK;
}
HRESULT AviMuxFilter::SetMode(int mode) {
    if (mode < Interleave::None || mode > Interleave::NoneBuffered)
        return E_INVALIDARG;
    mode_ = mode;
    return S_OK;
}
HRESULT AviMuxFilter::GetMode(int& mode) const {
    mode = mode_;
    return S_OK;
}
HRESULT AviMuxFilter::SetInterleaving(std::int64_t leave100ns, std::int64_t preroll100ns) {
    // Only checks that both times are non-negative; neither value is stored.
    return leave100ns < 0 || preroll100ns < 0 ? E_INVALIDARG : S_OK;
}

} // namespace media
