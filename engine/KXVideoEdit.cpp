/*
 * The engine's owning-thread side gathers inputs, effects, MPEG parameters and screen settings
 * through its setters, then Start copies them into a RunSettings and hands it to a RunThread that
 * runs the conversion on a worker. The worker reports back through DeliverStart, DeliverProgress
 * and DeliverStop, which queue a handler in deliveries_ and have RunDelivery run it on the
 * engine's thread while the worker waits. deliveryDepth_ counts handlers in progress, so a Start
 * called from inside one re-posts itself instead of waiting on a worker that is waiting on it. A
 * run replaced by a new one moves to ending_ and is joined by ReapFinishedThreads. WaitForThreads
 * keeps pumping events so that blocked workers can finish.
 */
#include "engine/KXVideoEdit.h"

#include "engine/ConversionRun.h"
#include "engine/ErrorCodes.h"
#include "engine/FrameStore.h"
#include "engine/InputCheck.h"
#include "engine/RunThread.h"
#include "engine/VideoEffectsLink.h"
#include "engine/WmvChainDispatch.h"
#include "filters/ed_audio_effects.h"
#include "platform/media/EffectFilters.h"
#include "util/ThreadHop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <clocale>
#include <functional>
#include <memory>
#include <mutex>

// Q_INIT_RESOURCE cannot be expanded inside a namespace, so it sits in this plain function, which
// the constructor calls before the error texts are read from the resource.
static void InitEngineResources() {
    Q_INIT_RESOURCE(engine);
}

namespace {

// Handlers called from the engine must not take the engine down with them.
template <class F> void Guarded(F&& f) {
    // Any exception a handler throws is swallowed here, and the caller gets no sign of it.
    try {
        f();
    } catch (...) {
    }
}

// Line k of the resource becomes entry k, the text of error code k. If the resource cannot be
// opened the list stays empty, and ReportError then drops every code.
TKXWideStringList LoadErrorTexts() {
    TKXWideStringList list;
    QFile file(QStringLiteral(":/engine/EDIT_ERRORS"));
    if (file.open(QIODevice::ReadOnly))
        list.SetText(QString::fromUtf8(file.readAll()));
    return list;
}

} // namespace

TKXVideoEdit::TKXVideoEdit(QObject* parent)
    : QObject(parent)
    , effectsLink_(std::make_shared<engine::VideoEffectsLink>())
    , frames_(std::make_shared<engine::FrameStore>())
    , screen_(std::make_shared<TDSScreen>()) {
    InitEngineResources();
    // Every number-to-text conversion in the process uses a point, whatever the user's locale.
    QLocale::setDefault(QLocale::c());
    // Qt and the C runtime keep separate numeric locales, so both are set.
    std::setlocale(LC_NUMERIC, "C");
    errorTexts_ = LoadErrorTexts();
    wmv_ = engine::LoadWmvCatalogues();
    for (auto& dsp : dsp_)
        dsp = std::make_unique<TKXDSP>();
    screen_->ErrorTexts = &errorTexts_;
    // New pictures arrive on a streaming thread; one repaint at a time is queued for them.
    pictureNotice_ = std::make_shared<PictureNotice>();
    pictureNotice_->owner.store(this);
    // The lambda captures the shared notice, not this. A call that arrives after destruction finds
    // owner null under the lock and does nothing. queued.exchange(true) lets only the first
    // picture since the last repaint post anything, and RepaintForNewPicture clears the flag
    // again.
    screen_->OnPictureChanged = [notice = pictureNotice_] {
        const std::lock_guard<std::mutex> lock(notice->lock);
        TKXVideoEdit* owner = notice->owner.load();
        if (!owner || notice->queued.exchange(true))
            return;
        // Queued to the engine's thread by name, so the event carries nothing this thread wrote;
        // Qt drops the call if the engine is gone by then.
        threadhop::PostByName(owner, "RepaintForNewPicture");
    };
}

TKXVideoEdit::~TKXVideoEdit() {
    {
        // A renderer's streaming thread may still announce a picture after this is gone.
        const std::lock_guard<std::mutex> lock(pictureNotice_->lock);
        // This is cleared under the notice's lock, so a picture handler already inside the lambda
        // finishes its post first, and every later one sees null.
        pictureNotice_->owner.store(nullptr);
    }
    // Handlers are not called any more; the runs are asked to end and waited for while this
    // thread keeps serving their blocking notifications.
    closing_.store(true);
    // Runs in ending_ were moved there when their status was no longer WORK, so only the current
    // run is asked to stop.
    if (current_)
        current_->RequestStop();
    WaitForThreads(-1);
}

engine::OutputProperties TKXVideoEdit::DefaultOutputProperties() {
    engine::OutputProperties p;
    p.outputFileName = QStringLiteral("c:\\output.avi");
    p.debugDir = QStringLiteral("c:\\kx\\");
    return p;
}

engine::ChainSettings TKXVideoEdit::DefaultChainSettings() {
    engine::ChainSettings c;
    c.videoCodec = QStringLiteral("MJPEG Compressor");
    c.audioCodec = QStringLiteral("PCM");
    c.customAudioCodec = QStringLiteral("PCM");
    c.customVideoCodec = QStringLiteral("MJPEG Compressor");
    c.customMuxName = QStringLiteral("AVI Mux");
    return c;
}

void TKXVideoEdit::setBackground_Color(quint32 value) {
    screenSettings_.BackgroundColor = value;
    Q_EMIT repaintRequested();
}

// Negative values are ignored. While the status is FREE the value is only stored, and the next
// Start copies it into the screen.
void TKXVideoEdit::setScreen_Zoom_Ratio(int value) {
    if (value < 0)
        return;
    screenSettings_.ZoomRatio = value;
    if (Status() != kx::Status_FREE)
        Screen_Update();
}

void TKXVideoEdit::setScreen_Zoom_ShiftX(int value) {
    if (value < 0)
        return;
    screenSettings_.ZoomShiftX = value;
    if (Status() != kx::Status_FREE)
        Screen_Update();
}

void TKXVideoEdit::setScreen_Zoom_ShiftY(int value) {
    if (value < 0)
        return;
    screenSettings_.ZoomShiftY = value;
    if (Status() != kx::Status_FREE)
        Screen_Update();
}

void TKXVideoEdit::ReportError(int code) {
    // No report is made when no OnError handler is set or when the code is outside the loaded
    // table.
    if (!OnError || code < 0 || code >= errorTexts_.Count())
        return;
    ReportText(code, errorTexts_.Get(code));
}

void TKXVideoEdit::ReportText(int code, const QString& text) {
    if (!OnError)
        return;
    Guarded([&] { OnError(code, text); });
}

bool TKXVideoEdit::CheckInput(const QString& fileName) {
    const engine::InputCheckOutcome outcome = engine::CheckInputFile(fileName);
    // A refused input is reported with code 0 and a text such as "Can't add input file:" followed
    // by the name, then the reason in parentheses, with no spaces between them.
    if (!outcome.accepted)
        ReportText(engine::kErrMessage,
                   "Can't add input file:" + fileName + "(" + outcome.reason + ")");
    return outcome.accepted;
}

void TKXVideoEdit::Input_AddVideoFile(const QString& fileName, int startTimeMs, int stopTimeMs,
                                      int insertTimeMs, quint8 stretchMode, double) {
    if (!CheckInput(fileName))
        return;
    TKXStream s;
    s.FileName = fileName;
    // Kind 0 marks a video input, and Input_AddAudioFile uses 1 in the same list.
    s.Kind = 0;
    s.StartTimeMs = startTimeMs;
    s.StopTimeMs = stopTimeMs;
    s.InsertTimeMs = insertTimeMs;
    s.StretchMode = stretchMode;
    s.Speed = 1.0;
    inputs_.push_back(s);
}

void TKXVideoEdit::Input_AddAudioFile(const QString& fileName, int startTimeMs, int stopTimeMs,
                                      int insertTimeMs, const QString& lengthSourceFile, int, int,
                                      double) {
    if (!CheckInput(fileName))
        return;
    TKXStream s;
    s.FileName = fileName;
    s.Kind = 1;
    s.StartTimeMs = startTimeMs;
    s.StopTimeMs = stopTimeMs;
    s.InsertTimeMs = insertTimeMs;
    s.LengthSourceFile = lengthSourceFile;
    s.Speed = 1.0;
    s.AudioGroup = 0;
    inputs_.push_back(s);
}

void TKXVideoEdit::Input_Clear_List() {
    inputs_.clear();
}
void TKXVideoEdit::Audio_Envelope_Clear() {
    volumeEnvelope_.clear();
}
void TKXVideoEdit::Video_Effects_Clear() {
    // This clears both the effects stage a running conversion uses and the list the next run
    // copies.
    effectsLink_->ClearLive();
    videoEffectItems_.clear();
}

void TKXVideoEdit::Video_Effects_Add(const media::VideoEffect& effect) {
    // An effect whose level is outside its range is reported with code 0 and is not added.
    if (!media::IsValidVideoEffect(effect)) {
        ReportText(engine::kErrMessage,
                   QStringLiteral("Video effect %1: level %2 is outside its range")
                       .arg(int(effect.kind))
                       .arg(effect.level));
        return;
    }
    videoEffectItems_.push_back(effect);
}

TKXDSP* TKXVideoEdit::DSP(int slot) {
    // Slots are numbered from 1, so slot 0 or any slot past the last returns null.
    return slot >= 1 && slot <= int(dsp_.size()) ? dsp_[slot - 1].get() : nullptr;
}

void TKXVideoEdit::Video_Filters_Clear() {
    videoFilterNames_.clear();
}
void TKXVideoEdit::Extra_List_Clear() {
    extraList_.clear();
}

void TKXVideoEdit::Background_Image_Clear() {
    backgroundShown_ = false;
    Q_EMIT repaintRequested();
}

void TKXVideoEdit::SetBackgroundImage(const QImage& image) {
    backgroundImage_ = image;
    backgroundShown_ = !image.isNull();
    Q_EMIT repaintRequested();
}

void TKXVideoEdit::Standard_MPEG_Parameters_Clear() {
    mpegNames_.Clear();
    mpegValues_.Clear();
}

void TKXVideoEdit::Standard_MPEG_Parameter_Add(const QString& name, const QString& value) {
    mpegNames_.Add(name);
    mpegValues_.Add(value);
}

void TKXVideoEdit::CopyScreenSettings() {
    TDSScreen& s = *screen_;
    // This overwrites only the screen's settings base and leaves its other state alone. Both
    // callers hold the screen's lock, because a running renderer reads the same object.
    static_cast<TDSScreenSettings&>(s) = screenSettings_;
    s.PanelWidth = panelWidth_;
    s.PanelHeight = panelHeight_;
    s.OnError = OnError;
}

void TKXVideoEdit::Screen_Update() {
    {
        const std::lock_guard<std::mutex> lock(screen_->Lock());
        CopyScreenSettings();
        screen_->ApplyWindow();
    }
    Q_EMIT repaintRequested();
}

void TKXVideoEdit::Panel_Resize(int width, int height) {
    // Negative sizes clamp to 0. Unlike Screen_Update, this does not request a repaint.
    panelWidth_ = std::max(0, width);
    panelHeight_ = std::max(0, height);
    const std::lock_guard<std::mutex> lock(screen_->Lock());
    screen_->PanelWidth = panelWidth_;
    screen_->PanelHeight = panelHeight_;
    screen_->ApplyWindow();
}

TDSScreenPicture TKXVideoEdit::PreviewPicture() const {
    return screen_->Picture();
}

QImage TKXVideoEdit::FrameBitmap() const {
    return frames_->Bitmap();
}

bool TKXVideoEdit::IsRunThreadAlive() const {
    // A thread counts as alive until its QThread has finished, even after its run has set the
    // status back to FREE.
    if (current_ && !current_->isFinished())
        return true;
    for (const auto& t : ending_)
        if (!t->isFinished())
            return true;
    return false;
}

void TKXVideoEdit::ReapFinishedThreads() {
    for (auto it = ending_.begin(); it != ending_.end();) {
        // Only threads whose Ended() is true are joined and destroyed here; the rest stay for a
        // later pass.
        if ((*it)->Ended()) {
            (*it)->wait();
            it = ending_.erase(it);
        } else {
            ++it;
        }
    }
    if (current_ && current_->Ended()) {
        current_->wait();
        current_.reset();
    }
}

bool TKXVideoEdit::WaitForThreads(int timeoutMs) {
    // A negative timeout waits without a deadline. With 0 the deadline has already expired, so a
    // single pass reaps whatever has ended and returns false if anything is left.
    const QDeadlineTimer deadline =
        timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    for (;;) {
        ReapFinishedThreads();
        if (!current_ && ending_.empty())
            return true;
        if (deadline.hasExpired())
            return false;
        // Serve the workers' blocking notifications while waiting for them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // A 10 ms event pass alternates with a 5 ms join attempt on one thread, the current run
        // first. This lets a worker blocked in CallAndWait go on.
        QThread* t = current_ ? static_cast<QThread*>(current_.get()) : ending_.front().get();
        t->wait(QDeadlineTimer(5));
    }
}

bool TKXVideoEdit::WaitForFree(int timeoutMs) {
    if (!WaitForThreads(timeoutMs))
        return false;
    // This still returns false when every thread is gone but the status is not FREE.
    return Status() == kx::Status_FREE;
}

void TKXVideoEdit::Stop() {
    if (Status() == kx::Status_FREE)
        return;
    // The run is only asked to stop and ends on its own worker; callers use WaitForFree to wait
    // for it.
    if (current_)
        current_->RequestStop();
}

engine::RunSettings TKXVideoEdit::PrepareRunSettings() {
    engine::RunSettings s;
    static_cast<engine::OutputProperties&>(s) = output_;
    s.chain = chain_;
    s.wmv.properties = wmvSettings_;
    s.wmv.catalogues = wmv_;
    s.inputs = inputs_;
    s.mpegNames = mpegNames_;
    s.mpegValues = mpegValues_;
    s.errorTexts = errorTexts_;
    s.previousWidth = outputWidth_;
    s.previousHeight = outputHeight_;
    s.previousFirstFrameRate = firstInputFrameRate_;
    s.onError = OnError;
    s.onFilterAdded = OnFilterAdded;
    s.onPushFrame = OnPushFrame;
    s.onFrame = OnFrame;
    // Only whether OnProgress is set travels to the worker; the handler itself runs on this thread
    // through DeliverProgress.
    s.progressAssigned = static_cast<bool>(OnProgress);
    s.stallTimeoutMs = stallTimeoutMs_;
    // frames, effectsLink and screen are shared pointers, so the worker uses the same objects the
    // engine holds.
    s.frames = frames_;
    s.videoEffects = videoEffectItems_;
    s.effectsLink = effectsLink_;
    for (size_t k = 0; k < dsp_.size(); ++k)
        s.dspEffects[k] = dsp_[k]->EffectItems;
    {
        // The run renders into the screen with these settings; Screen_Update changes them later.
        const std::lock_guard<std::mutex> lock(screen_->Lock());
        CopyScreenSettings();
        screen_->Renderer = quint8(output_.videoRenderer);
        // Preview mode renders in real time; every other mode does not.
        screen_->RealTime = output_.mode == kx::Mode_Preview;
    }
    s.screen = screen_;
    return s;
}

void TKXVideoEdit::Start() {
    ReapFinishedThreads();
    if (Status() == kx::Status_WORK) {
        // deliveryDepth_ is above zero only while a delivered handler such as OnStart or
        // OnProgress is running on this thread.
        if (deliveryDepth_ > 0) {
            // Called from a handler the worker is waiting for: waiting here would never end.
            // Ask the run to stop and start again once the handler has returned.
            Stop();
            // Posting puts the restart behind the handler that is running, so the worker can
            // return, notice the stop and end.
            threadhop::Post(this, &TKXVideoEdit::Start);
            return;
        }
        Stop();
        WaitForThreads(-1);
    }
    // A run that already set Status_FREE may still be delivering OnStop: let it finish on its own.
    if (current_)
        ending_.push_back(std::move(current_));

    status_.store(kx::Status_WORK);
    engine::RunSettings s = PrepareRunSettings();

    if (output_.mode == kx::Mode_Convert) {
        // The run writes a temporary file next to the output; an earlier output stays until a
        // run completes. Check here that the folder takes a new file.
        s.writeFileName = engine::TemporaryOutputName(output_.outputFileName);
        // The probe creates the temporary file and deletes it at once. On failure, code
        // kErrOutputFileCreate is reported, the status goes back to FREE and no thread is started.
        QFile probe(s.writeFileName);
        const bool created = probe.open(QIODevice::WriteOnly | QIODevice::Truncate);
        probe.close();
        QFile::remove(s.writeFileName);
        if (!created) {
            ReportError(engine::kErrOutputFileCreate);
            status_.store(kx::Status_FREE);
            return;
        }
    }
    tracks_.clear();
    current_ = std::make_unique<engine::RunThread>(this, std::move(s));
    current_->start();
    // A thread that is neither running nor finished right after start() was not created.
    if (!current_->isRunning() && !current_->isFinished()) {
        current_.reset();
        ReportError(engine::kErrThreadCreate);
        status_.store(kx::Status_FREE);
    }
}

void TKXVideoEdit::RepaintForNewPicture() {
    // The flag is cleared before the signal, so a picture that arrives during the repaint queues
    // another one.
    pictureNotice_->queued.store(false);
    Q_EMIT repaintRequested();
}

void TKXVideoEdit::RunDelivery() {
    threadhop::RunDelivered(deliveries_,
                            [](const std::function<void()>& handler) { Guarded(handler); });
}

void TKXVideoEdit::CallAndWait(std::function<void()> handler) {
    // The handler goes into deliveries_, and RunDelivery is invoked by name on the engine's thread
    // to run it.
    threadhop::CallAndWait(this, "RunDelivery", deliveries_, handler);
}

void TKXVideoEdit::DeliverStart() {
    CallAndWait([this] {
        // The counter lets a Start called from OnStart see that it must not wait for this run.
        ++deliveryDepth_;
        if (!closing_.load() && OnStart)
            Guarded([this] { OnStart(); });
        --deliveryDepth_;
    });
}

void TKXVideoEdit::DeliverProgress(int percent) {
    CallAndWait([this, percent] {
        ++deliveryDepth_;
        if (!closing_.load() && OnProgress)
            Guarded([this, percent] { OnProgress(percent); });
        --deliveryDepth_;
    });
}

void TKXVideoEdit::DeliverStop(const engine::RunOutcome& outcome) {
    CallAndWait([this, &outcome] {
        // The size, frame rate and tracks are stored even while closing, because the next run
        // reads them as its previous values. outcome is captured by reference, which relies on the
        // worker staying blocked until this handler has run.
        outputWidth_ = outcome.outputWidth;
        outputHeight_ = outcome.outputHeight;
        firstInputFrameRate_ = outcome.firstFrameRate;
        tracks_ = outcome.tracks;
        if (closing_.load())
            return;
        Q_EMIT repaintRequested();
        ++deliveryDepth_;
        // Each warning is guarded on its own, so one that throws does not stop the rest, and all
        // of them come before OnStop.
        if (OnWarning)
            for (const QString& text : outcome.warnings)
                Guarded([this, &text] { OnWarning(text); });
        if (OnStop)
            Guarded([this] { OnStop(); });
        --deliveryDepth_;
    });
}
