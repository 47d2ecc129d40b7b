/*
 * Runs the owner-thread side of the folder monitor. Start opens the folder watch and an eventfd
 * wake descriptor, and then runs a TWaitThread worker. The check timer asks the worker which
 * waiting files became ready and which errors arose. The dispatch timer drains the ready list,
 * which is shared with the worker under the ready lock, into OnFileReady a few files at a time,
 * under the dispatch lock. Handlers may destroy the monitor or run the event loop, so the loops
 * recheck a QPointer and cap nesting.
 */
#include "hotdir/DirectoryMonitor.h"

#include "hotdir/FileProbe.h"
#include "hotdir/FolderWatch.h"
#include "hotdir/TWaitThread.h"

#include <QPointer>

#include <cerrno>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {
/// Nesting of hand-overs on this thread (a handler that runs the event loop nests them).
thread_local int DispatchDepth = 0;
} // namespace

DirectoryMonitor::DirectoryMonitor(QObject* parent)
    : QObject(parent) {
    m_checkTimer.setTimerType(Qt::PreciseTimer);
    m_checkTimer.setInterval(CheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &DirectoryMonitor::OnCheckTimer);
    m_dispatchTimer.setTimerType(Qt::PreciseTimer);
    m_dispatchTimer.setInterval(DispatchIntervalMs);
    connect(&m_dispatchTimer, &QTimer::timeout, this, &DirectoryMonitor::DispatchReady);
}

DirectoryMonitor::~DirectoryMonitor() {
    Stop();
}

bool DirectoryMonitor::Start() {
    // A restart joins the old worker before the settings are read again.
    if (m_worker)
        Stop();
    Directory = Directory.trimmed();
    TWaitThread::Setup setup;
    setup.StableChecks = StableChecks;
    setup.ExtensionFilter = ExtensionFilter;
    setup.StartNs = RealtimeNs();

    // A negative retry interval becomes 0, which means never.
    setup.RetryIntervalMs = std::max(0, UnwatchedRetryIntervalMs);
    auto watch = std::make_unique<FolderWatch>();
    const QString error = watch->Open(Directory, WatchSubtree, setup.StartErrors);
    if (!error.isEmpty()) {
        m_lastError = error;
        return false;
    }
    // Stop writes to this descriptor to wake the worker out of its wait.
    UniqueFd wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd) {
        m_lastError = SystemErrorText(errno);
        return false;
    }
    // Automatic mode gives 3000 ms on a network file system and 0 elsewhere; the value is recorded
    // only once the worker is running.
    if (RescanIntervalMs < 0)
        setup.RescanIntervalMs = IsNetworkFileSystem(Directory) ? NetworkRescanIntervalMs : 0;
    else
        setup.RescanIntervalMs = RescanIntervalMs;

    auto worker = std::make_unique<TWaitThread>(*this, std::move(watch), std::move(wakeFd), setup);
    try {
        worker->Run();
    } catch (const std::system_error& failure) {
        m_lastError = SystemErrorText(failure.code().value());
        return false; // the worker's destructor closes the descriptors
    }
    m_worker = std::move(worker);
    m_activeRescanMs = setup.RescanIntervalMs;
    m_lastError.clear();
    m_checkTimer.start();
    if (!m_dispatchTimer.isActive())
        m_dispatchTimer.start();
    return true;
}

bool DirectoryMonitor::Offer(const QString& fullPath) {
    if (!m_worker || !TWaitThread::Accepts(fullPath, ExtensionFilter))
        return false;
    m_worker->Offer(fullPath);
    return true;
}

void DirectoryMonitor::Stop() {
    if (!m_worker)
        return;
    // The check timer stops before the worker goes, so no check reaches a destroyed worker. The
    // ready list is kept for the next Start.
    m_checkTimer.stop();
    m_worker.reset(); // wakes and joins the thread, frees the waiting files
    m_dispatchTimer.stop();
    m_activeRescanMs = 0;
}

void DirectoryMonitor::OnCheckTimer() {
    if (!m_worker)
        return;
    std::vector<QString> errors;
    // Errors are gathered first and then reported one by one, because each report may destroy the
    // monitor.
    const bool anyReady = m_worker->CheckWaiting(errors);
    QPointer<DirectoryMonitor> alive(this);
    for (const QString& error : errors) {
        ReportError(error);
        if (!alive)
            return;
    }
    if (anyReady)
        DispatchPromptly();
}

void DirectoryMonitor::AppendReady(const QString& path) {
    std::lock_guard lock(HotDirLocks::Ready());
    m_readyList.append(path);
}

void DirectoryMonitor::DispatchPromptly() {
    if (!m_dispatchTimer.isActive())
        return;
    const auto now = std::chrono::steady_clock::now();
    // Example: a hand-over 80 ms ago leaves the work to the next tick, while one 250 ms ago
    // restarts the timer and hands over now.
    if (m_lastHandOver && now - *m_lastHandOver < std::chrono::milliseconds(DispatchIntervalMs))
        return;              // the next tick comes soon enough and keeps the pace
    m_dispatchTimer.start(); // the next tick is a full interval from this hand-over
    DispatchReady();
}

void DirectoryMonitor::DispatchReady() {
    // A handler that runs the event loop can re-enter here. Past MaxDispatchDepth levels nothing
    // is handed over, and the files wait for a later tick.
    if (DispatchDepth >= MaxDispatchDepth)
        return;
    qsizetype count;
    {
        std::lock_guard lock(HotDirLocks::Ready());
        // The count is fixed up front, at most 10. Files appended during the handlers therefore
        // wait for the next tick, and the ready lock is released around each handler.
        count = std::min<qsizetype>(m_readyList.size(), MaxFilesPerTick);
    }
    if (count == 0)
        return;
    m_lastHandOver = std::chrono::steady_clock::now();
    QPointer<DirectoryMonitor> alive(this);
    for (qsizetype i = 0; i < count; ++i) {
        QString path;
        {
            std::lock_guard lock(HotDirLocks::Ready());
            if (m_readyList.isEmpty())
                return;
            path = m_readyList.takeFirst();
        }
        std::lock_guard lock(HotDirLocks::Dispatch());
        ++DispatchDepth;
        if (OnFileReady) {
            const FileReadyHandler handler = OnFileReady; // survives reassignment inside
            handler(path, UserData);
        }
        --DispatchDepth;
        if (!alive)
            return;
    }
}

void DirectoryMonitor::ReportError(const QString& text) {
    // LastError holds the text even when no handler is set or the handler destroys the monitor.
    m_lastError = text;
    if (OnError) {
        const ErrorHandler handler = OnError;
        handler(text);
    }
}
