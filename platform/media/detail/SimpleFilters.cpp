/*
 * Wraps filesink as two writers that differ only in their class id and in which file-sink
 * interface they offer. Each keeps the name it is given so GetCurFile can answer, and passes it to
 * the element as the location in the local file-name encoding. MakeBinFilter parses a bin
 * described in launch syntax into a plain GstFilter.
 */
#include "platform/media/detail/SimpleFilters.h"

#include "platform/media/FilterRegistry.h"

#include <QFile>

namespace media::detail {

FileWriterFilter::FileWriterFilter()
    : FileWriterFilter(Clsid::FileWriter) {}

// Lets a subclass reuse the writer under its own class id.
FileWriterFilter::FileWriterFilter(const QString& classId)
    : GstFilter(gst_element_factory_make("filesink", nullptr), classId) {
    // A writer must never wait for a clock; it takes data as fast as it comes.
    g_object_set(Element(), "sync", FALSE, "async", FALSE, nullptr);
}

HRESULT FileWriterFilter::SetFileName(const QString& fileName) {
    // An empty name is rejected and the previous location stays.
    if (fileName.isEmpty())
        return E_INVALIDARG;
    fileName_ = fileName;
    // encodeName gives the name in the local file-system encoding that filesink's location
    // expects.
    g_object_set(Element(), "location", QFile::encodeName(fileName).constData(), nullptr);
    return S_OK;
}

HRESULT FileWriterFilter::GetCurFile(QString& fileName) const {
    fileName = fileName_;
    // Answers E_FAIL until a name has been set.
    return fileName_.isEmpty() ? E_FAIL : S_OK;
}

// The flags are accepted and ignored.
HRESULT FileWriterFilter::SetMode(int) {
    return S_OK;
}

DumpFilter::DumpFilter()
    : GstFilter(gst_element_factory_make("filesink", nullptr), Clsid::Dump) {
    g_object_set(Element(), "sync", FALSE, "async", FALSE, nullptr);
}

HRESULT DumpFilter::SetFileName(const QString& fileName) {
    if (fileName.isEmpty())
        return E_INVALIDARG;
    fileName_ = fileName;
    g_object_set(Element(), "location", QFile::encodeName(fileName).constData(), nullptr);
    return S_OK;
}

HRESULT DumpFilter::GetCurFile(QString& fileName) const {
    fileName = fileName_;
    return fileName_.isEmpty() ? E_FAIL : S_OK;
}

FilterPtr MakeBinFilter(const char* description, const QString& classId) {
    GError* error = nullptr;
    // TRUE ghosts the first unlinked sink and source pads.
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        // The parse error is freed and not reported; the caller sees only null.
        g_clear_error(&error);
        return nullptr;
    }
    // GstFilter sinks the floating bin, so the filter owns it.
    return std::make_shared<GstFilter>(bin, classId);
}

} // namespace media::detail
