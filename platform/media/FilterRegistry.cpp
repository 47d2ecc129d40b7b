/*
 * Keeps one process-wide registry that maps upper-cased class ids to filter factories and
 * upper-cased category ids to ordered lists of entries with their factories. Filters are built
 * from it by class id, by category index or from a GStreamer launch description. The registry is
 * filled in its constructor, including the chain filters through a registrar of its own adders,
 * and can grow later through RegisterFilterClass and RegisterCategoryEntry. Look-ups copy the
 * factory out under the lock and call it outside. Audio renderers are not stored; they are listed
 * from the system's devices on each call.
 */
#include "platform/media/FilterRegistry.h"

#include "platform/media/ChainFilters.h"
#include "platform/media/EffectFilters.h"
#include "platform/media/StandardMpegFilter.h"
#include "platform/media/WmAsfWriter.h"
#include "platform/media/detail/GstRef.h"
#include "platform/media/detail/SimpleFilters.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <memory>

namespace media {

namespace {

constexpr HRESULT REGDB_E_CLASSNOTREG = Code(0x80040154);

struct ClassEntry {
    QString friendlyName;
    FilterFactory factory;
};

struct CategoryItem {
    CategoryEntry entry;
    FilterFactory factory;
};

/// An element wrapped as a filter, or null when the factory is not installed.
FilterFactory Element(const char* factory, const QString& clsid = QString()) {
    // A new element is made on each call, so a missing plugin only shows up then, as a null
    // filter.
    return [factory, clsid]() -> FilterPtr {
        GstElement* e = gst_element_factory_make(factory, nullptr);
        if (!e)
            return nullptr;
        return std::make_shared<detail::GstFilter>(e, clsid);
    };
}

struct Registry {
    QMutex lock; ///< guards both maps; filters are created from several run threads
    std::map<QString, ClassEntry> classes;                   ///< key: upper-case class id
    std::map<QString, std::vector<CategoryItem>> categories; ///< key: upper-case category id

    Registry() {
        // Each class is listed once in the Filters category: an earlier item with the same id, in
        // any letter case, is removed and the new one goes to the end. The category item copies
        // the factory stored in classes, because f was moved there. No lock is taken here, since
        // the function-local static is constructed on one thread while any others wait.
        auto add = [this](const QString& clsid, const QString& name, FilterFactory f) {
            classes[clsid.toUpper()] = {name, std::move(f)};
            std::erase_if(categories[Category::Filters.toUpper()], [&](const CategoryItem& i) {
                return i.entry.clsid.compare(clsid, Qt::CaseInsensitive) == 0;
            });
            categories[Category::Filters.toUpper()].push_back(
                {{name, QString(), clsid, QString(), QString(), 0x200000},
                 classes[clsid.toUpper()].factory});
        };
        // allow-not-linked stops a tee with no linked branch from failing the stream with a
        // not-linked error.
        add(Clsid::InfTee, QStringLiteral("Inf Tee"), [] {
            GstElement* tee = gst_element_factory_make("tee", nullptr);
            if (tee)
                g_object_set(tee, "allow-not-linked", TRUE, nullptr);
            return tee ? std::make_shared<detail::GstFilter>(tee, Clsid::InfTee) : nullptr;
        });
        add(Clsid::FileWriter, QStringLiteral("File Writer"),
            [] { return std::make_shared<detail::FileWriterFilter>(); });
        add(Clsid::Dump, QStringLiteral("Dump"),
            [] { return std::make_shared<detail::DumpFilter>(); });
        add(Clsid::VideoEffects, QStringLiteral("Video Effects"),
            [] { return std::make_shared<VideoEffectsFilter>(); });
        add(Clsid::AviMux, QStringLiteral("AVI Mux"), Element("avimux", Clsid::AviMux));
        // The capsfilter restricts the output to the three packed RGB formats.
        add(Clsid::AviDecompressor, QStringLiteral("AVI Decompressor"), [] {
            return detail::MakeBinFilter(
                "videoconvert ! capsfilter caps=video/x-raw,format={BGR,BGRx,BGRA}",
                Clsid::AviDecompressor);
        });
        add(Clsid::NullRenderer, QStringLiteral("Null Renderer"), [] {
            // Nothing reads the sink's last buffer: it need not keep a picture alive.
            GstElement* sink = gst_element_factory_make("fakesink", nullptr);
            if (sink)
                g_object_set(sink, "sync", TRUE, "async", FALSE, "enable-last-sample", FALSE,
                             nullptr);
            return sink ? std::make_shared<detail::GstFilter>(sink, Clsid::NullRenderer) : nullptr;
        });
        add(Clsid::StandardMpeg, QStringLiteral("Standard MPEG"),
            [] { return std::make_shared<StandardMpegFilter>(); });
        add(WMClsid::AsfWriter, QStringLiteral("WM Writer"),
            [] { return std::make_shared<WMAsfWriterFilter>(); });

        // These entries go into the category lists directly, not into the class map. The order
        // here fixes their category indices, MJPEG Compressor at 0 in the video list and MPEG
        // Layer-3 at 0 in the audio list.
        const QString video = Category::VideoCompressors.toUpper();
        categories[video].push_back({{QStringLiteral("MJPEG Compressor"), QString(),
                                      Clsid::MjpegCompressor, QStringLiteral("mjpg"), QString(), 0},
                                     Element("jpegenc", Clsid::MjpegCompressor)});
        categories[video].push_back({{QStringLiteral("DV Video Encoder"), QString(),
                                      Clsid::DvVideoEncoder, QStringLiteral("dvsd"), QString(), 0},
                                     Element("avenc_dvvideo", Clsid::DvVideoEncoder)});
        categories[video].push_back({{QStringLiteral("x264 H.264 Encoder"), QString(), QString(),
                                      QStringLiteral("h264"), QString(), 0},
                                     Element("x264enc")});

        const QString audio = Category::AudioCompressors.toUpper();
        categories[audio].push_back(
            {{QStringLiteral("MPEG Layer-3"), QString(), QString(), QString(), QString(), 0},
             Element("lamemp3enc")});
        categories[audio].push_back(
            {{QStringLiteral("CCITT A-Law"), QString(), QString(), QString(), QString(), 0},
             Element("alawenc")});
        categories[audio].push_back(
            {{QStringLiteral("CCITT u-Law"), QString(), QString(), QString(), QString(), 0},
             Element("mulawenc")});

        // The filters of the WAV, MP3, Ogg, AVI, Matroska and DV chains, the "PCM" compressor
        // among them.
        RegisterChainFilters(
            {add, [this](const QString& category, const CategoryEntry& entry, FilterFactory f) {
                 // The registrar's adders write straight into this object, because the public
                 // RegisterFilterClass would call TheRegistry() again while its static is still
                 // being initialised.
                 categories[category.toUpper()].push_back({entry, std::move(f)});
             }});
    }
};

Registry& TheRegistry() {
    // Built on first use; the language guarantees the constructor runs once even when several
    // threads arrive together.
    static Registry registry;
    return registry;
}

// A null device stands for the system default, made through autoaudiosink.
FilterFactory AudioSinkFactory(GstDevice* device) {
    // Copies of the factory share one reference to the device.
    auto held =
        std::make_shared<const detail::GstRef<GstDevice>>(detail::GstRef<GstDevice>::Ref(device));
    return [held]() -> FilterPtr {
        GstElement* sink = *held ? gst_device_create_element(held->get(), nullptr)
                                 : gst_element_factory_make("autoaudiosink", nullptr);
        return sink ? std::make_shared<detail::GstFilter>(sink, Clsid::AudioRenderer) : nullptr;
    };
}

/// The audio outputs the system reports, listed as the renderer category expects them.
std::vector<CategoryItem> AudioRendererItems() {
    // The order is: default DirectSound, one "DirectSound: " item per device, default WaveOut,
    // then one plainly named item per device. With two devices that gives six items, with the
    // WaveOut default at index 3.
    std::vector<CategoryItem> items;
    items.push_back({{QStringLiteral("Default DirectSound Device"), QString(), Clsid::AudioRenderer,
                      QString(), QString(), 0x800000},
                     AudioSinkFactory(nullptr)});
    const detail::GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Audio/Sink", nullptr);
    std::vector<detail::GstRef<GstDevice>> devices;
    // When the monitor does not start, only the two default items are listed.
    if (gst_device_monitor_start(monitor.get())) {
        GList* list = gst_device_monitor_get_devices(monitor.get());
        for (GList* l = list; l; l = l->next)
            devices.emplace_back(GST_DEVICE(l->data));
        // g_list_free releases the list cells only, not the devices they pointed to.
        g_list_free(list);
        gst_device_monitor_stop(monitor.get());
    }
    for (const auto& device : devices) {
        detail::GCharPtr name{gst_device_get_display_name(device.get())};
        items.push_back({{QStringLiteral("DirectSound: ") + QString::fromUtf8(name.get()),
                          QString(), Clsid::AudioRenderer, QString(), QString(), 0x200000},
                         AudioSinkFactory(device.get())});
    }
    items.push_back({{QStringLiteral("Default WaveOut Device"), QString(), Clsid::AudioRenderer,
                      QString(), QString(), 0x200000},
                     AudioSinkFactory(nullptr)});
    for (const auto& device : devices) {
        detail::GCharPtr name{gst_device_get_display_name(device.get())};
        items.push_back({{QString::fromUtf8(name.get()), QString(), Clsid::AudioRenderer, QString(),
                          QString(), 0x200000},
                         AudioSinkFactory(device.get())});
    }
    return items;
}

// Returns a copy, so callers run the factories without holding the lock. Audio renderers skip the
// registry and are probed again on every call.
std::vector<CategoryItem> Items(const QString& category) {
    EnsureMediaInitialized();
    if (category.compare(Category::AudioRenderers, Qt::CaseInsensitive) == 0)
        return AudioRendererItems();
    Registry& r = TheRegistry();
    QMutexLocker locker(&r.lock);
    auto it = r.categories.find(category.toUpper());
    return it == r.categories.end() ? std::vector<CategoryItem>() : it->second;
}

} // namespace

FilterPtr CreateFilterFromClsid(const QString& clsid, HRESULT& hr) {
    EnsureMediaInitialized();
    FilterFactory factory;
    {
        Registry& r = TheRegistry();
        QMutexLocker locker(&r.lock);
        auto it = r.classes.find(clsid.toUpper());
        if (it == r.classes.end()) {
            // An unknown id gives REGDB_E_CLASSNOTREG; a known id whose factory returns null, such
            // as an element that is not installed, gives E_FAIL.
            hr = REGDB_E_CLASSNOTREG;
            return nullptr;
        }
        factory = it->second.factory;
    }
    FilterPtr filter = factory();
    hr = filter ? S_OK : E_FAIL;
    return filter;
}

// Follows the same rule as the constructor's adder, under the lock: registering an id again
// replaces the class and moves its Filters item to the end, which shifts the indices of the items
// behind it.
void RegisterFilterClass(const QString& clsid, const QString& friendlyName, FilterFactory factory) {
    Registry& r = TheRegistry();
    QMutexLocker locker(&r.lock);
    r.classes[clsid.toUpper()] = {friendlyName, factory};
    auto& filters = r.categories[Category::Filters.toUpper()];
    std::erase_if(filters, [&](const CategoryItem& i) {
        return i.entry.clsid.compare(clsid, Qt::CaseInsensitive) == 0;
    });
    filters.push_back(
        {{friendlyName, QString(), clsid, QString(), QString(), 0x200000}, std::move(factory)});
}

void RegisterCategoryEntry(const QString& category, const CategoryEntry& entry,
                           FilterFactory factory) {
    Registry& r = TheRegistry();
    QMutexLocker locker(&r.lock);
    // Appends without looking for duplicates, so an entry registered twice is listed twice.
    r.categories[category.toUpper()].push_back({entry, std::move(factory)});
}

std::vector<CategoryEntry> EnumerateCategory(const QString& category) {
    std::vector<CategoryEntry> entries;
    // The category list is fixed at four entries, each using the category id as both name and
    // class id; nothing registered changes it.
    if (category.compare(Category::CategoryList, Qt::CaseInsensitive) == 0) {
        for (const QString& c : {Category::AudioCompressors, Category::VideoCompressors,
                                 Category::AudioRenderers, Category::Filters})
            entries.push_back({c, QString(), c, QString(), QString(), 0});
        return entries;
    }
    for (const CategoryItem& item : Items(category))
        entries.push_back(item.entry);
    return entries;
}

FilterPtr CreateFilterFromDescription(const QString& description, HRESULT& hr) {
    EnsureMediaInitialized();
    const QByteArray text = description.toUtf8();
    // Descriptions containing '!' are tried as a bin first; when that fails, or there is no '!',
    // the text is parsed as a launch line.
    FilterPtr filter = description.contains(QLatin1Char('!'))
                           ? detail::MakeBinFilter(text.constData(), QString())
                           : nullptr;
    if (!filter) {
        GError* error = nullptr;
        GstElement* element = gst_parse_launch(text.constData(), &error);
        g_clear_error(&error);
        // gst_parse_launch wraps more than one element in a pipeline, and a pipeline is refused,
        // so this path yields a filter for a single element only. "volume volume=0.5" succeeds,
        // while an "a ! b" that failed as a bin ends as E_INVALIDARG.
        if (element && GST_IS_PIPELINE(element)) {
            gst_object_unref(element);
            element = nullptr;
        }
        if (element)
            filter = std::make_shared<detail::GstFilter>(element, QString());
    }
    hr = filter ? S_OK : E_INVALIDARG;
    return filter;
}

FilterPtr CreateFilterFromCategory(const QString& category, int index, HRESULT& hr) {
    const auto items = Items(category);
    // The index is checked against the same snapshot the factory comes from, so entries added
    // meanwhile cannot shift it.
    if (index < 0 || index >= int(items.size())) {
        hr = VFW_E_NOT_FOUND;
        return nullptr;
    }
    // An entry without a factory is treated like a missing element and gives E_FAIL.
    FilterPtr filter = items[index].factory ? items[index].factory() : nullptr;
    hr = filter ? S_OK : E_FAIL;
    return filter;
}

} // namespace media
