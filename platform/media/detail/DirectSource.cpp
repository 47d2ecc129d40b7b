#include "platform/media/detail/DirectSource.h"

#include "platform/media/detail/GstRef.h"
#include "platform/media/detail/StreamKinds.h"

#include <atomic>
#include <memory>

namespace media::detail {

namespace {

struct Branch {
    GstElement* bin = nullptr; // not owned: branches live as long as the bin
    bool video = false;
    GstClockTime stop = GST_CLOCK_TIME_NONE;
    GstPad* input = nullptr; // the branch's first sink pad; owned by its element
    std::atomic<bool> linked{false};
    std::atomic<bool> ended{false};
};

// The decoder's first raw stream of the branch's kind feeds the branch; any other stream stays
// unlinked and is skipped by the demuxer.
void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    GstCapsRef caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps = GstCapsRef(gst_pad_query_caps(pad, nullptr));
    if (!caps || gst_caps_is_empty(caps.get()))
        return;
    const GstStructure* s = gst_caps_get_structure(caps.get(), 0);
    if (!gst_structure_has_name(s, branch->video ? "video/x-raw" : "audio/x-raw") || branch->linked)
        return;
    if (GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, branch->input)))
        branch->linked = true;
}

// Every stream of the file is known now. A group with nothing to play would hold the whole
// graph before its first picture forever: say so instead.
void OnNoMorePads(GstElement*, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    if (branch->linked)
        return;
    GST_ELEMENT_ERROR(
        branch->bin, STREAM, DECODE,
        ("The file has no %s stream that can be decoded.", branch->video ? "video" : "audio"),
        (nullptr));
}

// Past its end the group sends end-of-stream and tells the decoder to stop feeding it.
GstPadProbeReturn EndAtStop(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto* branch = static_cast<Branch*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || GST_BUFFER_PTS(buffer) < branch->stop)
        return GST_PAD_PROBE_OK;
    if (!branch->ended.exchange(true))
        gst_pad_push_event(pad, gst_event_new_eos());
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_EOS;
    return GST_PAD_PROBE_HANDLED;
}

QByteArray PadName(std::size_t group) {
    return "src_" + QByteArray::number(qulonglong(group));
}

} // namespace

GstElement* MakeDirectSource(const QByteArray& uri, const std::vector<DirectGroup>& groups) {
    GstRef<GstElement> bin(GST_ELEMENT(gst_object_ref_sink(gst_bin_new(nullptr))));
    auto* branches = new std::vector<std::unique_ptr<Branch>>;
    g_object_set_data_full(
        G_OBJECT(bin.get()), "reelvane-direct-branches", branches,
        [](gpointer p) { delete static_cast<std::vector<std::unique_ptr<Branch>>*>(p); });
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const DirectGroup& g = groups[i];
        // Each group has a decoder of its own, as each source of the editing library has: one
        // demuxer feeding both kinds would let the faster kind drain its queue while the
        // slower one's grows to seconds of undecoded pictures.
        GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
        std::vector<GstElement*> chain;
        if (g.video) {
            GstElement* convert = gst_element_factory_make("videoconvertscale", nullptr);
            if (convert)
                g_object_set(convert, "add-borders", g.keepAspect ? TRUE : FALSE, nullptr);
            chain.push_back(convert);
            chain.push_back(gst_element_factory_make("videorate", nullptr));
        } else {
            chain.push_back(gst_element_factory_make("audioconvert", nullptr));
            chain.push_back(gst_element_factory_make("audioresample", nullptr));
        }
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        chain.push_back(filter);
        bool made = decoder != nullptr;
        if (decoder)
            gst_bin_add(GST_BIN(bin.get()), decoder);
        for (GstElement* e : chain) {
            if (e)
                gst_bin_add(GST_BIN(bin.get()), e);
            made = made && e;
        }
        if (!made)
            return nullptr;
        g_object_set(filter, "caps", g.caps, nullptr);
        for (std::size_t k = 1; k < chain.size(); ++k)
            if (!gst_element_link(chain[k - 1], chain[k]))
                return nullptr;

        auto branch = std::make_unique<Branch>();
        branch->bin = bin.get();
        branch->video = g.video;
        branch->stop = g.stop;
        branch->input = GST_PAD(chain.front()->sinkpads->data);
        GstRef<GstPad> out(gst_element_get_static_pad(filter, "src"));
        if (GST_CLOCK_TIME_IS_VALID(g.stop))
            gst_pad_add_probe(out.get(), GST_PAD_PROBE_TYPE_BUFFER, &EndAtStop, branch.get(),
                              nullptr);
        GstPad* ghost = gst_ghost_pad_new(PadName(i).constData(), out.get());
        if (!ghost || !gst_element_add_pad(bin.get(), ghost))
            return nullptr;

        GstCapsRef wanted(gst_caps_new_empty_simple(g.video ? "video/x-raw" : "audio/x-raw"));
        g_object_set(decoder, "uri", uri.constData(), "caps", wanted.get(), nullptr);
        SkipUnwantedStreams(decoder);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(&OnPadAdded), branch.get());
        g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&OnNoMorePads), branch.get());
        branches->push_back(std::move(branch));
    }
    return bin.release();
}

GstPad* DirectSourcePad(GstElement* bin, int group) {
    return group < 0 ? nullptr : gst_element_get_static_pad(bin, PadName(group).constData());
}

} // namespace media::detail
