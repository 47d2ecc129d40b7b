#include "platform/media/PreviewSink.h"

#include "platform/media/detail/GstFilter.h"
#include "platform/media/detail/GstRef.h"
#include "util/ThreadOrder.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace media {

namespace {

constexpr int kMaxPictureWidth = 320;
constexpr int kMaxPictureHeight = 240;

// Everything the sink's pads and callbacks share; lives as long as the last of them.
struct SinkContext {
    PreviewFrameHandler onFrame;
    std::int64_t intervalUs = 0;
    std::atomic<std::int64_t> lastPassedUs{-1}; ///< entrance gate: when a picture last got in
    std::atomic<int> width{0};                  ///< the pictures' size in the graph
    std::atomic<int> height{0};

    // Streaming thread of the sink only: the converter for the current input format.
    GstVideoConverter* converter = nullptr;
    GstVideoInfo converterIn;
    int outWidth = 0;
    int outHeight = 0;

    ~SinkContext() {
        if (converter)
            gst_video_converter_free(converter);
    }

    /// The picture scaled into the size limit and turned into 24-bit RGB.
    QImage Convert(const GstVideoInfo& in, GstBuffer* buffer) {
        const int w = GST_VIDEO_INFO_WIDTH(&in), h = GST_VIDEO_INFO_HEIGHT(&in);
        if (w <= 0 || h <= 0)
            return {};
        const double scale =
            std::min({1.0, double(kMaxPictureWidth) / w, double(kMaxPictureHeight) / h});
        const int ow = std::max(1, int(w * scale)), oh = std::max(1, int(h * scale));
        QImage image(ow, oh, QImage::Format_RGB888);
        if (image.isNull())
            return {};
        GstVideoInfo outInfo;
        gst_video_info_set_interlaced_format(&outInfo, GST_VIDEO_FORMAT_RGB,
                                             GST_VIDEO_INFO_INTERLACE_MODE(&in), ow, oh);
        // The converter wants the timing of both sides to agree.
        GST_VIDEO_INFO_FPS_N(&outInfo) = GST_VIDEO_INFO_FPS_N(&in);
        GST_VIDEO_INFO_FPS_D(&outInfo) = GST_VIDEO_INFO_FPS_D(&in);
        if (!converter || !gst_video_info_is_equal(&converterIn, &in) || outWidth != ow ||
            outHeight != oh) {
            if (converter)
                gst_video_converter_free(converter);
            // Cheap scaling: the picture is small on screen and is made many times a second.
            GstStructure* config = gst_structure_new(
                "config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD,
                GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE, nullptr);
            converter = gst_video_converter_new(const_cast<GstVideoInfo*>(&in), &outInfo, config);
            converterIn = in;
            outWidth = ow;
            outHeight = oh;
            if (!converter)
                return {};
        }
        GstVideoFrame src;
        if (!gst_video_frame_map(&src, const_cast<GstVideoInfo*>(&in), buffer, GST_MAP_READ))
            return {};
        GstVideoFrame dst;
        std::memset(&dst, 0, sizeof(dst));
        dst.info = outInfo;
        dst.info.stride[0] = int(image.bytesPerLine());
        dst.data[0] = image.bits();
        gst_video_converter_frame(converter, &src, &dst);
        gst_video_frame_unmap(&src);
        return image;
    }
};

// Not real time: a picture arriving sooner than the interval after the last one let in is
// dropped at once, on the thread that pushes it, before it costs anything.
// Pads and callbacks hold the context through a shared pointer of their own.
// The reference is made on the run's thread before the pipeline starts and read on streaming
// threads; the pipeline's start orders the two through GStreamer's own locks.
gpointer NewContextRef(const std::shared_ptr<SinkContext>& ctx) {
    auto* ref = new std::shared_ptr<SinkContext>(ctx);
    HandOver(ref);
    return ref;
}

SinkContext* Context(gpointer data) {
    TakeOver(data);
    return static_cast<std::shared_ptr<SinkContext>*>(data)->get();
}

void FreeContextRef(gpointer data) {
    delete static_cast<std::shared_ptr<SinkContext>*>(data);
}

GstPadProbeReturn GateProbe(GstPad*, GstPadProbeInfo*, gpointer data) {
    SinkContext* ctx = Context(data);
    const std::int64_t now = g_get_monotonic_time();
    const std::int64_t last = ctx->lastPassedUs.load(std::memory_order_relaxed);
    if (last >= 0 && now - last < ctx->intervalUs)
        return GST_PAD_PROBE_DROP;
    ctx->lastPassedUs.store(now, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// A serialized query waits in the queue until everything queued before it has left. Beside a
// conversion the preview may sit on a picture for as long as its panel likes, so the decoder's
// allocation and drain queries are answered here for it: it takes any buffer and holds nothing
// that needs draining.
GstPadProbeReturn AnswerSerializedQueries(GstPad*, GstPadProbeInfo* info, gpointer) {
    const GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    return GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION || GST_QUERY_TYPE(query) == GST_QUERY_DRAIN
               ? GST_PAD_PROBE_HANDLED
               : GST_PAD_PROBE_OK;
}

GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
    SinkContext* ctx = Context(data);
    detail::GstSampleRef held(gst_app_sink_pull_sample(sink));
    GstSample* sample = held.get();
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    if (buffer && caps && gst_video_info_from_caps(&info, caps)) {
        const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
        ctx->width.store(w);
        ctx->height.store(h);
        if (ctx->onFrame) {
            const QImage picture = ctx->Convert(info, buffer);
            // The picture may be the decoder's own buffer (nothing on the way copies it) and
            // the handler can take its time: the buffer goes back first.
            held.reset();
            if (!picture.isNull()) {
                try {
                    ctx->onFrame(picture, w, h);
                } catch (...) {
                }
            }
        }
    }
    return GST_FLOW_OK;
}

class PreviewSinkFilter final : public detail::GstFilter, public IPreviewSink {
public:
    PreviewSinkFilter(GstElement* bin, const QString& classId, std::shared_ptr<SinkContext> ctx,
                      GstElement* deinterlacer)
        : GstFilter(bin, classId)
        , ctx_(std::move(ctx))
        , deinterlacer_(detail::GstRef<GstElement>::Ref(deinterlacer)) {}

    HRESULT NativeVideoSize(int& width, int& height) const override {
        width = ctx_ ? ctx_->width.load() : 0;
        height = ctx_ ? ctx_->height.load() : 0;
        return width > 0 && height > 0 ? S_OK : E_FAIL;
    }

    HRESULT SetDeinterlaceMethod(const QString& method) override {
        if (!deinterlacer_)
            return E_NOINTERFACE;
        GParamSpec* spec =
            g_object_class_find_property(G_OBJECT_GET_CLASS(deinterlacer_.get()), "method");
        if (!spec || !G_IS_PARAM_SPEC_ENUM(spec))
            return E_FAIL;
        GEnumValue* value = g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(spec)->enum_class,
                                                     method.toUtf8().constData());
        if (!value)
            return E_INVALIDARG;
        g_object_set(deinterlacer_.get(), "method", value->value, nullptr);
        return S_OK;
    }

    QString DeinterlaceMethod() const override {
        if (!deinterlacer_)
            return {};
        GParamSpec* spec =
            g_object_class_find_property(G_OBJECT_GET_CLASS(deinterlacer_.get()), "method");
        if (!spec || !G_IS_PARAM_SPEC_ENUM(spec))
            return {};
        int current = 0;
        g_object_get(deinterlacer_.get(), "method", &current, nullptr);
        GEnumValue* value = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, current);
        return value ? QString::fromUtf8(value->value_nick) : QString();
    }

private:
    std::shared_ptr<SinkContext> ctx_;
    detail::GstRef<GstElement> deinterlacer_;
};

GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

} // namespace

std::vector<DeinterlaceTechnique> PreviewDeinterlaceTechniques() {
    EnsureMediaInitialized();
    detail::GstRef<GstElementFactory> factory(gst_element_factory_find("deinterlace"));
    if (!factory)
        return {};
    // Pixel adaptive with edge filtering comes first, so that a name is matched as a whole.
    return {
        {0x80, QStringLiteral("tomsmocomp")}, {0x50, QStringLiteral("greedyh")},
        {0x40, QStringLiteral("yadif")},      {0x20, QStringLiteral("greedyl")},
        {0x04, QStringLiteral("vfir")},       {0x02, QStringLiteral("linear")},
        {0x01, QStringLiteral("scalerbob")},
    };
}

FilterPtr CreatePreviewSink(const PreviewSinkOptions& options, PreviewFrameHandler onFrame) {
    EnsureMediaInitialized();
    if (!options.deliverFrames) {
        // The null renderer: takes everything, shows nothing, and keeps no last picture.
        GstElement* sink = Make("fakesink");
        if (!sink)
            return nullptr;
        g_object_set(sink, "sync", TRUE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
        return std::make_shared<detail::GstFilter>(sink, options.classId);
    }

    auto ctx = std::make_shared<SinkContext>();
    ctx->onFrame = std::move(onFrame);
    ctx->intervalUs = std::int64_t(std::max(0, options.frameIntervalMs)) * 1000;

    GstElement* bin = gst_bin_new(nullptr);
    GstElement* queue = Make("queue");
    GstElement* sink = Make("appsink");
    GstElement* convert = options.deinterlacer ? Make("videoconvert") : nullptr;
    GstElement* deinterlace = options.deinterlacer && convert ? Make("deinterlace") : nullptr;
    if (!queue || !sink) {
        for (GstElement* e : {queue, sink, convert, deinterlace})
            if (e)
                gst_object_unref(e);
        gst_object_unref(bin);
        return nullptr;
    }
    if (convert && !deinterlace) {
        gst_object_unref(convert); // no deinterlacer installed: the pictures go on without one
        convert = nullptr;
    }
    if (options.realTime) {
        g_object_set(queue, "max-size-buffers", 3u, "max-size-bytes", 0u, "max-size-time",
                     guint64(0), nullptr);
    } else {
        // One picture at most, and a new one pushes out the old: the tee never waits here.
        g_object_set(queue, "leaky", 2, "max-size-buffers", 1u, "max-size-bytes", 0u,
                     "max-size-time", guint64(0), nullptr);
    }
    const detail::GstCapsRef caps(gst_caps_new_empty_simple("video/x-raw"));
    g_object_set(sink, "caps", caps.get(), "drop", TRUE, "max-buffers", 1u, "sync",
                 options.realTime ? TRUE : FALSE, "async", FALSE, "enable-last-sample", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, NewContextRef(ctx), FreeContextRef);

    gst_bin_add_many(GST_BIN(bin), queue, sink, nullptr);
    bool linked = true;
    if (deinterlace) {
        gst_bin_add_many(GST_BIN(bin), convert, deinterlace, nullptr);
        linked = gst_element_link_many(queue, convert, deinterlace, sink, nullptr);
    } else {
        linked = gst_element_link(queue, sink);
    }
    if (!linked) {
        gst_object_unref(bin);
        return nullptr;
    }
    const detail::GstRef<GstPad> entry(gst_element_get_static_pad(queue, "sink"));
    if (!options.realTime)
        gst_pad_add_probe(entry.get(), GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, AnswerSerializedQueries,
                          nullptr, nullptr);
    if (!options.realTime && ctx->intervalUs > 0)
        gst_pad_add_probe(entry.get(), GST_PAD_PROBE_TYPE_BUFFER, GateProbe, NewContextRef(ctx),
                          FreeContextRef);
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", entry.get()));
    return std::make_shared<PreviewSinkFilter>(bin, options.classId, ctx, deinterlace);
}

} // namespace media
