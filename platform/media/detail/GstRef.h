#pragma once

#include <gst/gst.h>

#include <utility>

// libavcodec/libavutil objects get owners here too; only the release functions are needed, so
// the codec headers stay out of every file that includes this one.
extern "C" {
struct AVFrame;
struct AVPacket;
struct AVCodecContext;
void av_frame_free(AVFrame** frame);
void av_packet_free(AVPacket** pkt);
void avcodec_free_context(AVCodecContext** avctx);
}

namespace media::detail {

/// How an owned object is released (and, where it has a reference count, referenced). One
/// specialisation per kind of object; see the aliases at the end.
template <class T> struct OwnerTraits;

/// Owns one reference to (or the only copy of) a GStreamer, GLib or libavcodec object and
/// releases it once, at destruction or reset. Move-only: a copy would release twice; to share an
/// object with a reference count, take a second reference explicitly with Ref().
template <class T, class Traits = OwnerTraits<T>> class Owner {
public:
    Owner() = default;
    /// Takes over a reference (or object) the caller owns.
    explicit Owner(T* adopted) noexcept
        : p_(adopted) {}
    /// Takes a new reference to an object the caller only borrows.
    static Owner Ref(T* borrowed) requires requires { Traits::Ref(borrowed); }
    { return Owner(borrowed ? Traits::Ref(borrowed) : nullptr); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner(Owner&& o) noexcept
        : p_(std::exchange(o.p_, nullptr)) {}
    Owner& operator=(Owner&& o) noexcept {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    ~Owner() { reset(); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    /// Hands the reference to the caller; the owner is left empty.
    [[nodiscard]] T* release() noexcept { return std::exchange(p_, nullptr); }
    /// Releases the held object (if any) and takes over `adopted`.
    void reset(T* adopted = nullptr) noexcept {
        if (T* old = std::exchange(p_, adopted))
            Traits::Release(old);
    }

private:
    T* p_ = nullptr;
};

/// GstObject-derived objects (elements, pads, buses, devices, factories).
template <class T> struct GstObjectTraits {
    static T* Ref(T* p) { return static_cast<T*>(gst_object_ref(p)); }
    static void Release(T* p) { gst_object_unref(p); }
};
/// Plain GObjects that are not GstObjects.
template <class T> struct GObjectTraits {
    static T* Ref(T* p) { return static_cast<T*>(g_object_ref(p)); }
    static void Release(T* p) { g_object_unref(p); }
};

template <> struct OwnerTraits<GstCaps> {
    static GstCaps* Ref(GstCaps* p) { return gst_caps_ref(p); }
    static void Release(GstCaps* p) { gst_caps_unref(p); }
};
template <> struct OwnerTraits<GstMessage> {
    static GstMessage* Ref(GstMessage* p) { return gst_message_ref(p); }
    static void Release(GstMessage* p) { gst_message_unref(p); }
};
template <> struct OwnerTraits<GstSample> {
    static GstSample* Ref(GstSample* p) { return gst_sample_ref(p); }
    static void Release(GstSample* p) { gst_sample_unref(p); }
};
template <> struct OwnerTraits<GstBuffer> {
    static GstBuffer* Ref(GstBuffer* p) { return gst_buffer_ref(p); }
    static void Release(GstBuffer* p) { gst_buffer_unref(p); }
};
template <> struct OwnerTraits<gchar> {
    static void Release(gchar* p) { g_free(p); }
};
template <> struct OwnerTraits<GError> {
    static void Release(GError* p) { g_error_free(p); }
};
template <> struct OwnerTraits<AVFrame> {
    static void Release(AVFrame* p) { av_frame_free(&p); }
};
template <> struct OwnerTraits<AVPacket> {
    static void Release(AVPacket* p) { av_packet_free(&p); }
};
template <> struct OwnerTraits<AVCodecContext> {
    static void Release(AVCodecContext* p) { avcodec_free_context(&p); }
};

template <class T> using GstRef = Owner<T, GstObjectTraits<T>>;
template <class T> using GObjectRef = Owner<T, GObjectTraits<T>>;
using GstCapsRef = Owner<GstCaps>;
using GstMessageRef = Owner<GstMessage>;
using GstSampleRef = Owner<GstSample>;
using GstBufferRef = Owner<GstBuffer>;
/// A g_malloc'ed string.
using GCharPtr = Owner<gchar>;
using GErrorPtr = Owner<GError>;
using AvFramePtr = Owner<AVFrame>;
using AvPacketPtr = Owner<AVPacket>;
using AvCodecContextPtr = Owner<AVCodecContext>;

/// Creates an element from a factory name; null when the factory is missing.
inline GstElement* MakeElement(const char* factory, const char* name = nullptr) {
    GstElement* e = gst_element_factory_make(factory, name);
    if (e)
        gst_object_ref_sink(e);
    return e;
}

} // namespace media::detail
