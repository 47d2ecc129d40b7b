/*
 * Wraps a GStreamer element as a Filter with pins. Each existing pad becomes a GstPin, and each
 * request-pad template keeps one unrealised pin that stands for the next pad that could be
 * requested. RefreshPins appends pins for new pads and a free pin per template; Pins, PinForPad
 * and ConnectedTo call it first so the list follows the element. Realize requests a template pin's
 * pad and lets the filter add the next free pin; Unrealize gives the pad back and drops that extra
 * pin. Input pads get a buffer probe that raises a shared atomic to the latest buffer end, which
 * CurrentPosition reports in 100 ns units.
 */
#include "platform/media/detail/GstFilter.h"

#include "platform/media/detail/Caps.h"

#include <algorithm>

namespace media::detail {

namespace {

// Keeps the cell at the largest buffer end seen so far, and passes buffers without a timestamp on
// untouched. A buffer with pts 2 s and duration 40 ms gives an end of 2040000000 ns, which is
// stored only if it is greater than the current value.
GstPadProbeReturn PositionProbe(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* cell = static_cast<std::shared_ptr<std::atomic<std::int64_t>>*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    std::int64_t end = std::int64_t(GST_BUFFER_PTS(buffer));
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        end += std::int64_t(GST_BUFFER_DURATION(buffer));
    std::int64_t seen = (*cell)->load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the loop ends once this store wins or
    // another thread has stored an end at least as large; the weak form may also fail spuriously,
    // which the loop absorbs.
    while (end > seen && !(*cell)->compare_exchange_weak(seen, end, std::memory_order_relaxed)) {
    }
    return GST_PAD_PROBE_OK;
}

// GStreamer calls this when the probe goes away; it drops that probe's share of the cell.
void FreeCell(gpointer data) {
    delete static_cast<std::shared_ptr<std::atomic<std::int64_t>>*>(data);
}

// Replaces whichever of %u, %d or %s the template uses, so template sink_%u with number 2 gives
// sink_2.
QString TemplatePinName(GstPadTemplate* templ, int number) {
    QString name = QString::fromUtf8(GST_PAD_TEMPLATE_NAME_TEMPLATE(templ));
    name.replace(QLatin1String("%u"), QString::number(number));
    name.replace(QLatin1String("%d"), QString::number(number));
    name.replace(QLatin1String("%s"), QString::number(number));
    return name;
}

} // namespace

// Takes its own reference to the pad, and watches position at once because the pad already exists.
GstPin::GstPin(GstFilter* owner, GstPad* pad)
    : owner_(owner)
    , pad_(GstRef<GstPad>::Ref(pad))
    , direction_(GST_PAD_DIRECTION(pad) == GST_PAD_SRC ? PinDirection::Output
                                                       : PinDirection::Input) {
    WatchPosition();
}

// A template pin has no pad yet, so no probe is added until Realize.
GstPin::GstPin(GstFilter* owner, GstPadTemplate* requestTemplate, int number)
    : owner_(owner)
    , template_(requestTemplate)
    , number_(number)
    , direction_(GST_PAD_TEMPLATE_DIRECTION(requestTemplate) == GST_PAD_SRC ? PinDirection::Output
                                                                            : PinDirection::Input) {
}

GstPin::~GstPin() = default;

QString GstPin::Name() const {
    if (pad_) {
        GCharPtr name{gst_pad_get_name(pad_.get())};
        return QString::fromUtf8(name.get());
    }
    return TemplatePinName(template_, number_);
}

Filter* GstPin::Owner() const {
    return owner_;
}

// Finds the pin of the peer pad by scanning each GstFilter in the graph. Each filter is refreshed
// first, so a pad it gained since the last listing is still found. Returns null when the pad is
// unlinked, the filter is not in a graph, or the peer belongs to no GstFilter.
PinPtr GstPin::ConnectedTo() const {
    if (!pad_)
        return nullptr;
    GstRef<GstPad> peer(gst_pad_get_peer(pad_.get()));
    if (!peer || !owner_->OwnerGraph())
        return nullptr;
    for (const FilterPtr& f : owner_->OwnerGraph()->Filters()) {
        auto* gf = dynamic_cast<GstFilter*>(f.get());
        if (!gf)
            continue;
        gf->RefreshPins();
        for (const auto& pin : gf->pins_)
            if (pin->pad_.get() == peer.get())
                return pin;
    }
    return nullptr;
}

std::vector<MediaType> GstPin::MediaTypes() const {
    // Caps that are already negotiated win; otherwise the answer is everything the pad could
    // accept, and for an unrealised pin it is the template's caps.
    if (pad_) {
        if (GstCaps* current = gst_pad_get_current_caps(pad_.get())) {
            // Adopts the reference that gst_pad_get_current_caps returned.
            GstCapsRef holder(current);
            return MediaTypesFromCaps(current);
        }
        GstCapsRef caps(gst_pad_query_caps(pad_.get(), nullptr));
        return MediaTypesFromCaps(caps.get());
    }
    GstCapsRef caps(gst_pad_template_get_caps(template_));
    return MediaTypesFromCaps(caps.get());
}

GstPad* GstPin::Realize() {
    // Realising twice hands back the same pad.
    if (pad_)
        return pad_.get();
    GstPad* pad = gst_element_request_pad(owner_->Element(), template_, nullptr, nullptr);
    if (!pad)
        return nullptr;
    pad_ = GstRef<GstPad>(pad); // request_pad hands us a reference
    requested_ = true;
    // The probe is added here because template pins get none at construction; the refresh that
    // follows then gives the template a new free pin.
    WatchPosition();
    owner_->OnTemplatePinRealized(this);
    return pad;
}

void GstPin::Unrealize() {
    // Only pads this pin requested are released; pins over always or sometimes pads are left
    // alone.
    if (!requested_ || !pad_)
        return;
    gst_element_release_request_pad(owner_->Element(), pad_.get());
    pad_ = GstRef<GstPad>();
    requested_ = false;
    // Drop the free pin that realising this one had appended.
    auto& pins = owner_->pins_;
    // The search runs from the end because the free pin was appended last. std::next(it).base() is
    // the forward iterator to the same element.
    for (auto it = pins.rbegin(); it != pins.rend(); ++it) {
        if ((*it).get() != this && !(*it)->pad_ && (*it)->template_ == template_) {
            pins.erase(std::next(it).base());
            break;
        }
    }
}

void GstPin::WatchPosition() {
    // Only input pins with a pad are watched. The probe holds its own heap copy of the shared_ptr,
    // so the cell stays alive as long as the probe does.
    if (!pad_ || direction_ != PinDirection::Input)
        return;
    gst_pad_add_probe(pad_.get(), GST_PAD_PROBE_TYPE_BUFFER, PositionProbe,
                      new std::shared_ptr<std::atomic<std::int64_t>>(owner_->PositionCell()),
                      FreeCell);
}

GstFilter::GstFilter(GstElement* element, QString classId)
    : classId_(std::move(classId))
    , positionNs_(std::make_shared<std::atomic<std::int64_t>>(-1)) {
    // A floating reference is sunk so element_ holds exactly one owned reference; an owned
    // reference is adopted as it is.
    if (element && g_object_is_floating(element))
        gst_object_ref_sink(element);
    element_ = GstRef<GstElement>(element);
    RefreshPins();
}

GstFilter::~GstFilter() {
    pins_.clear();
}

void GstFilter::RefreshPins() {
    if (!element_)
        return;
    GstIterator* it = gst_element_iterate_pads(element_.get());
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto* pad = GST_PAD(g_value_get_object(&item));
            // Matching by pad pointer keeps repeated refreshes from adding the same pad twice.
            const bool known = std::any_of(pins_.begin(), pins_.end(),
                                           [pad](const auto& p) { return p->Pad() == pad; });
            if (!known)
                pins_.push_back(std::make_shared<GstPin>(this, pad));
            // Drops the reference the iterator put in the value before the next pad.
            g_value_reset(&item);
            break;
        }
        case GST_ITERATOR_RESYNC:
            // The pad list changed during iteration, so it restarts from the beginning; the known
            // check above absorbs the pads seen twice.
            gst_iterator_resync(it);
            break;
        default:
            // Reached on DONE or ERROR; pads not yet seen are then picked up by a later refresh.
            done = true;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);

    // One free pin per request template.
    for (GList* l = gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element_.get()));
         l; l = l->next) {
        auto* templ = GST_PAD_TEMPLATE(l->data);
        if (GST_PAD_TEMPLATE_PRESENCE(templ) != GST_PAD_REQUEST)
            continue;
        // Counts this template's pins, both unrealised ones and realised ones found through their
        // pad's template. That count numbers the new free pin: with sink_0 and sink_1 requested
        // and no free pin, used is 2 and the new pin is named sink_2.
        int used = 0;
        bool hasFree = false;
        for (const auto& p : pins_) {
            if (p->RequestTemplate() == templ ||
                (p->Pad() && GST_PAD_PAD_TEMPLATE(p->Pad()) == templ)) {
                ++used;
                hasFree = hasFree || !p->IsRealized();
            }
        }
        if (!hasFree)
            pins_.push_back(std::make_shared<GstPin>(this, templ, used));
    }
}

void GstFilter::OnTemplatePinRealized(GstPin*) {
    RefreshPins();
}

std::vector<PinPtr> GstFilter::Pins() {
    RefreshPins();
    return {pins_.begin(), pins_.end()};
}

GstPin* GstFilter::PinForPad(GstPad* pad) {
    RefreshPins();
    for (const auto& p : pins_)
        if (p->Pad() == pad)
            return p.get();
    return nullptr;
}

HRESULT GstFilter::CurrentPosition(std::int64_t& position100ns) const {
    const std::int64_t ns = positionNs_->load(std::memory_order_relaxed);
    // -1 means no buffer yet and reads as 0. Otherwise nanoseconds become 100 ns units, so
    // 2040000000 ns gives 20400000.
    position100ns = ns < 0 ? 0 : ns / 100;
    return S_OK;
}

// Converts the variant by the property's fundamental type. An unknown property or a failed
// conversion returns E_INVALIDARG and leaves the element unchanged; a missing element returns
// E_FAIL.
HRESULT GstFilter::SetElementProperty(const char* name, const QVariant& value) {
    if (!element_)
        return E_FAIL;
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element_.get()), name);
    if (!spec)
        return E_INVALIDARG;
    GValue v = G_VALUE_INIT;
    g_value_init(&v, spec->value_type);
    bool ok = true;
    const GType fundamental = G_TYPE_FUNDAMENTAL(spec->value_type);
    switch (fundamental) {
    case G_TYPE_BOOLEAN:
        g_value_set_boolean(&v, value.toBool());
        break;
    case G_TYPE_INT:
        g_value_set_int(&v, value.toInt(&ok));
        break;
    case G_TYPE_UINT:
        g_value_set_uint(&v, value.toUInt(&ok));
        break;
    case G_TYPE_INT64:
        g_value_set_int64(&v, value.toLongLong(&ok));
        break;
    case G_TYPE_UINT64:
        g_value_set_uint64(&v, value.toULongLong(&ok));
        break;
    case G_TYPE_FLOAT:
        g_value_set_float(&v, value.toFloat(&ok));
        break;
    case G_TYPE_DOUBLE:
        g_value_set_double(&v, value.toDouble(&ok));
        break;
    case G_TYPE_STRING:
        // g_value_set_string copies the text, so the temporary byte array may go away after this
        // line.
        g_value_set_string(&v, value.toString().toUtf8().constData());
        break;
    case G_TYPE_ENUM:
        // A string goes through GStreamer's deserializer; any other variant is taken as the enum's
        // integer value.
        if (value.typeId() == QMetaType::QString) {
            ok = gst_value_deserialize(&v, value.toString().toUtf8().constData());
        } else {
            g_value_set_enum(&v, value.toInt(&ok));
        }
        break;
    default:
        // Flags, caps and other types are set from their text form.
        ok = gst_value_deserialize(&v, value.toString().toUtf8().constData());
    }
    if (ok)
        g_object_set_property(G_OBJECT(element_.get()), name, &v);
    g_value_unset(&v);
    return ok ? S_OK : E_INVALIDARG;
}

// Gives an empty QVariant for a missing element or an unknown property. Enums come back as
// integers, and types not listed come back as their serialized text.
QVariant GstFilter::ElementProperty(const char* name) const {
    if (!element_)
        return {};
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element_.get()), name);
    if (!spec)
        return {};
    GValue v = G_VALUE_INIT;
    g_value_init(&v, spec->value_type);
    g_object_get_property(G_OBJECT(element_.get()), name, &v);
    QVariant result;
    switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_BOOLEAN:
        result = bool(g_value_get_boolean(&v));
        break;
    case G_TYPE_INT:
        result = g_value_get_int(&v);
        break;
    case G_TYPE_UINT:
        result = g_value_get_uint(&v);
        break;
    case G_TYPE_INT64:
        result = qint64(g_value_get_int64(&v));
        break;
    case G_TYPE_UINT64:
        result = quint64(g_value_get_uint64(&v));
        break;
    case G_TYPE_FLOAT:
        result = g_value_get_float(&v);
        break;
    case G_TYPE_DOUBLE:
        result = g_value_get_double(&v);
        break;
    case G_TYPE_ENUM:
        result = g_value_get_enum(&v);
        break;
    case G_TYPE_STRING:
        result = QString::fromUtf8(g_value_get_string(&v));
        break;
    default: {
        GCharPtr text{gst_value_serialize(&v)};
        result = QString::fromUtf8(text.get());
    }
    }
    g_value_unset(&v);
    return result;
}

// The default needs no preparation.
HRESULT GstFilter::PrepareForConnect(GstPin*) {
    return S_OK;
}
HRESULT GstFilter::PrepareForRun() {
    return S_OK;
}

void GstFilter::AttachToGraph(Graph* graph, const QString& name) {
    // The graph is what ConnectedTo scans to find the peer's pin.
    graph_ = graph;
    name_ = name;
}

// Each input is a ghost pad with no target yet, and each is limited to raw caps of its kind.
void AddRawVideoAudioInputs(GstElement* bin) {
    const struct {
        const char* name;
        const char* caps;
    } inputs[] = {{"video", "video/x-raw"}, {"audio", "audio/x-raw"}};
    for (const auto& input : inputs) {
        const char* kind = input.name;
        const GstCapsRef caps(gst_caps_from_string(input.caps));
        const GstRef<GstPadTemplate> t(
            gst_pad_template_new(kind, GST_PAD_SINK, GST_PAD_ALWAYS, caps.get()));
        gst_element_add_pad(bin, gst_ghost_pad_new_no_target_from_template(kind, t.get()));
    }
}

} // namespace media::detail
