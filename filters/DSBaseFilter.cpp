/*
 * Implements the filter wrappers and the helpers they share. Free functions find pins by direction
 * and 1-based ordinal, or by the first free pin offering a major type, and route numbered errors
 * to the owner's handler with their text. Each wrapper gets its filter from a class id or a
 * category enumerator entry, adds it to the graph and keeps the outcome in LastResult, which the
 * connect and interface queries overwrite as well. File writers and dumps share templated sink
 * handling, and every release clears borrowed interfaces before the filter is dropped.
 */
#include "filters/DSBaseFilter.h"

#include "platform/media/FilterRegistry.h"

using media::E_FAIL;
using media::HRESULT;
using media::PinPtr;

// Only pins of the requested direction are counted, so output index 2 is the second output even
// when inputs lie between them; an exception while walking the pins counts as not found.
bool FindPin(media::Filter* filter, int direction, int index, PinPtr& pin) {
    pin.reset();
    // Ordinals start at 1, so 0 and negative indices never match.
    if (!filter || index < 1)
        return false;
    try {
        int count = 0;
        for (const PinPtr& p : filter->Pins()) {
            if (int(p->Direction()) != direction)
                continue;
            if (++count == index) {
                pin = p;
                return true;
            }
        }
    } catch (...) {
    }
    return false;
}

bool FindFreePin(media::Filter* filter, int direction, media::MajorType majorType, PinPtr& pin) {
    pin.reset();
    if (!filter)
        return false;
    try {
        for (const PinPtr& p : filter->Pins()) {
            // Connected pins are skipped, so repeated calls on a multiplexer return its free
            // inputs one after another as each gets connected.
            if (int(p->Direction()) != direction || p->ConnectedTo())
                continue;
            // One offered type with the matching major type is enough; the pin's other types are
            // not looked at.
            for (const media::MediaType& t : p->MediaTypes()) {
                if (t.majorType == majorType) {
                    pin = p;
                    return true;
                }
            }
        }
    } catch (...) {
    }
    return false;
}

void ReportErrorCode(const TKXErrorEvent& onError, const TKXWideStringList* errorTexts, int code) {
    // Code 0 and negative codes are filtered out with those past Count(), so Get only ever
    // receives an index inside the table.
    if (code == 0 || !onError || !errorTexts || code < 0 || code >= errorTexts->Count())
        return;
    try {
        onError(code, errorTexts->Get(code));
    } catch (...) {
    }
}

TDSBaseFilter::~TDSBaseFilter() = default;

void TDSBaseFilter::ReleaseFilter() {
    Filter.reset();
}

HRESULT TDSBaseFilter::ConnectInput(const PinPtr& source) {
    return ConnectInputAt(1, source);
}

HRESULT TDSBaseFilter::ConnectInputAt(int index, const PinPtr& source) {
    try {
        PinPtr input;
        // A missing pin or graph is stored in LastResult too, so an owner reading it later sees
        // this failure rather than an older success.
        if (!FindPin(Filter.get(), int(media::PinDirection::Input), index, input) || !Graph) {
            LastResult = E_FAIL;
            return E_FAIL;
        }
        LastResult = Graph->Connect(source, input);
        return LastResult;
    } catch (...) {
        return E_FAIL;
    }
}

bool TDSBaseFilter::CreateFilter() {
    try {
        // Without a handler this succeeds even when there is no filter; only with a handler do a
        // missing filter or a blank name fail.
        if (!OnFilterAdded)
            return true;
        if (!Filter || FilterName.trimmed().isEmpty())
            return false;
        try {
            OnFilterAdded(FilterName, Filter.get());
        } catch (...) {
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TDSBaseFilter::FindFreePinByMajorType(int direction, media::MajorType majorType, PinPtr& pin) {
    return FindFreePin(Filter.get(), direction, majorType, pin);
}

bool TDSBaseFilter::GetInputPin(int index, PinPtr& pin) {
    return FindPin(Filter.get(), int(media::PinDirection::Input), index, pin);
}

bool TDSBaseFilter::GetOutputPin(PinPtr& pin) {
    return GetOutputPinAt(1, pin);
}

bool TDSBaseFilter::GetOutputPinAt(int index, PinPtr& pin) {
    return FindPin(Filter.get(), int(media::PinDirection::Output), index, pin);
}

bool TDSBaseFilter::CreateFromCLSID(const QString& classId) {
    try {
        Filter = media::CreateFilterFromClsid(classId, LastResult);
        // The factory may return null together with a success code; LastResult is forced to E_FAIL
        // then so the failure stays visible.
        if (!Filter || media::Failed(LastResult)) {
            Filter.reset();
            if (media::Succeeded(LastResult))
                LastResult = E_FAIL;
            ReportError(CreateErrorCode);
            return false;
        }
        // Without a graph the created filter is kept but not added, LastResult becomes E_POINTER
        // and AddErrorCode is reported.
        LastResult = Graph ? Graph->AddFilter(Filter, FilterName) : media::E_POINTER;
        if (media::Failed(LastResult)) {
            ReportError(AddErrorCode);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TDSBaseFilter::ReportError(int code) const {
    ReportErrorCode(OnError, ErrorTexts, code);
}

void TDSSimpleBaseFilter::ReportError(int code) const {
    ReportErrorCode(OnError, ErrorTexts, code);
}

bool TDSCatFilter::CreateFilter() {
    try {
        if (!DeviceEnum || !Graph || FriendlyName.trimmed().isEmpty())
            return false;
        // The name is trimmed for the lookup, while the graph receives FriendlyName as given.
        const int index = DeviceEnum->IndexOf(FriendlyName.trimmed());
        if (index < 0)
            return false;
        Filter = DeviceEnum->GetMoniker(index, LastResult);
        if (!Filter)
            return false;
        // A filter the graph refused is left unconnected; its connection reports the error.
        (void)Graph->AddFilter(Filter, FriendlyName);
        // The announcement carries FilterName, not FriendlyName, and its result is ignored, so a
        // blank FilterName does not fail the creation.
        TDSBaseFilter::CreateFilter();
        return true;
    } catch (...) {
        return false;
    }
}

void TDSAudioOutput::ReleaseFilter() {
    BasicAudio = nullptr;
    TDSCatFilter::ReleaseFilter();
}

bool TDSAudioOutput::QueryBasicAudio() {
    BasicAudio = nullptr;
    media::IElementProperties* props = nullptr;
    LastResult = QueryFilterInterface(props);
    // With no filter the query fails and props stays null, so the dereference is reached only
    // after success; an output without a valid volume property counts as having no control.
    if (media::Failed(LastResult) || !props->ElementProperty("volume").isValid())
        return false;
    BasicAudio = props;
    return true;
}

bool TDSVideoEffects::CreateFilter() {
    return CreateFromCLSID(media::Clsid::VideoEffects);
}

bool TDSVideoEffects::QueryEffects() {
    EffectsReady = false;
    if (!Filter)
        return false;
    LastResult = QueryFilterInterface(Effects);
    // EffectsReady was reset first, so any failed query leaves it false.
    EffectsReady = media::Succeeded(LastResult);
    return EffectsReady;
}

void TDSVideoEffects::ReleaseFilter() {
    Effects = nullptr;
    EffectsReady = false;
    TDSBaseFilter::ReleaseFilter();
}

bool TDSInfTee::CreateFilter() {
    return CreateFromCLSID(media::Clsid::InfTee);
}

bool TDSFileWriter::CreateFilter() {
    return CreateFromCLSID(media::Clsid::FileWriter);
}

// Unlike TDSCatFilter::CreateFilter, nothing is announced through OnFilterAdded.
bool TDSFileWriter::CreateFromCategory(const QString& name) {
    try {
        if (!DeviceEnum || !Graph || name.trimmed().isEmpty())
            return false;
        const int index = DeviceEnum->IndexOf(name.trimmed());
        if (index < 0)
            return false;
        Filter = DeviceEnum->GetMoniker(index, LastResult);
        if (!Filter)
            return false;
        // A filter the graph refused is left unconnected; its connection reports the error.
        (void)Graph->AddFilter(Filter, name);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

template <class W> bool QuerySinkOf(W& w) {
    w.SinkReady = false;
    w.Sink2 = nullptr;
    w.Sink = nullptr;
    if (!w.Filter)
        return false;
    // The newer sink interface is preferred; the older one is asked for only when it is missing,
    // so at most one of the two is set.
    w.LastResult = w.QueryFilterInterface(w.Sink2);
    if (media::Failed(w.LastResult))
        w.LastResult = w.QueryFilterInterface(w.Sink);
    w.SinkReady = w.Sink2 || w.Sink;
    return w.SinkReady;
}

template <class W> void SetFileNameOf(W& w, const QString& name) {
    // The name is kept even without a sink, and the sink's result is not checked.
    w.FileName = name;
    if (w.Sink2)
        w.Sink2->SetFileName(name);
    else if (w.Sink)
        w.Sink->SetFileName(name);
}

template <class W> void ReleaseSinkOf(W& w) {
    w.Sink2 = nullptr;
    w.Sink = nullptr;
    w.SinkReady = false;
}

} // namespace

bool TDSFileWriter::QuerySink() {
    return QuerySinkOf(*this);
}
void TDSFileWriter::SetFileName(const QString& name) {
    SetFileNameOf(*this, name);
}
void TDSFileWriter::ReleaseFilter() {
    ReleaseSinkOf(*this);
    TDSBaseFilter::ReleaseFilter();
}

bool TDSDump::CreateFilter() {
    return CreateFromCLSID(media::Clsid::Dump);
}
bool TDSDump::QuerySink() {
    return QuerySinkOf(*this);
}
void TDSDump::SetFileName(const QString& name) {
    SetFileNameOf(*this, name);
}
void TDSDump::ReleaseFilter() {
    ReleaseSinkOf(*this);
    TDSBaseFilter::ReleaseFilter();
}
