/*
 * Runs a worker thread that turns FolderWatch changes, optional periodic rescans and retries of
 * unwatched folders into a list of files waiting to settle. CheckWaiting moves a file to the
 * monitor's ready list once it keeps a non-zero size and is found free for StableChecks checks in
 * a row. The worker fills m_waiting and m_pendingErrors while CheckWaiting drains them; both sides
 * hold the Waiting lock. A ready mark keeps the signature of each file handed over, so a later
 * rescan does not queue the same untouched file again; PruneReadyMarks drops marks no rescan could
 * still mistake for changed.
 */
#include "hotdir/TWaitThread.h"

#include "hotdir/DirectoryMonitor.h"
#include "util/Utility.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HotDirLocks {
// Function-local statics give each lock one process-wide instance, created on first use whatever
// the order of static initialization; recursive so a holder may reach code that locks it again.
std::recursive_mutex& Dispatch() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& Waiting() {
    static std::recursive_mutex lock;
    return lock;
}
std::recursive_mutex& Ready() {
    static std::recursive_mutex lock;
    return lock;
}
} // namespace HotDirLocks

namespace {

/// File times come from a coarse kernel clock that may lag the wall clock a little; changes
/// this close before a quiet moment are still taken as possibly lost.
constexpr qint64 TimestampSlackNs = 1'000'000'000;
/// Ready marks are pruned once there are this many.
constexpr int ReadyMarkPruneThreshold = 1024;

// Scheduling uses the steady clock so wall-clock jumps do not move rescans or retries; RealtimeNs
// is used where values are compared with file times.
qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The quiet moment and the last scan start begin at StartNs, so an early overflow rescan looks
// back to the monitor's start.
TWaitThread::TWaitThread(DirectoryMonitor& monitor, std::unique_ptr<FolderWatch> watch,
                         UniqueFd wakeFd, Setup setup)
    : m_monitor(monitor)
    , m_setup(std::move(setup))
    , m_watch(std::move(watch))
    , m_wakeFd(std::move(wakeFd))
    , m_quietSinceNs(m_setup.StartNs)
    , m_lastScanStartNs(m_setup.StartNs) {
    // Errors gathered by Open wait here for the first CheckWaiting.
    m_pendingErrors = m_setup.StartErrors;
}

TWaitThread::~TWaitThread() {
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        // Writing to the wake descriptor makes the poll in Execute see fds[0] and return; a write
        // interrupted by a signal is repeated.
        while (::write(m_wakeFd.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    // Cleared under the lock because Offer or CheckWaiting may still be called from another
    // thread.
    std::lock_guard lock(HotDirLocks::Waiting());
    m_waitingByPath.clear();
    m_waiting.clear();
}

void TWaitThread::Run() {
    m_thread = std::thread([this] { Execute(); });
}

bool TWaitThread::Accepts(const QString& fullPath, const QString& extensionFilter) {
    if (extensionFilter.isEmpty())
        return true;
    // Example: "/in/clip.AVI" with filter ".avi;.mov" gives name "clip.AVI" and extension ".avi"
    // after normalizing, which is contained, so it is accepted; a name with no dot is refused
    // whenever a filter is set.
    const QString name = fullPath.mid(fullPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // Substring test: ".avi" also takes ".av" and ".a", and ".avi.mov" takes both.
    const QString extension = NormalizedLower(name.mid(dot));
    return !extension.isEmpty() && extensionFilter.contains(extension, Qt::CaseInsensitive);
}

void TWaitThread::Execute() {
    const bool periodic = m_setup.RescanIntervalMs > 0;
    // This first scan only records the snapshot, so files present at start are not queued by it
    // unless their folder got newly watched.
    if (periodic)
        Rescan(ScanKind::Snapshot);
    qint64 nextScanMs = SteadyMs() + m_setup.RescanIntervalMs;
    qint64 nextRetryMs = SteadyMs() + m_setup.RetryIntervalMs;
    bool deaf = false;
    std::vector<FolderWatch::Change> changes;
    for (;;) {
        while (!deaf) {
            // Taken before the read, so the quiet moment never lies after the point the queue was
            // found empty.
            const qint64 beforeNs = RealtimeNs();
            changes.clear();
            const FolderWatch::ReadResult result = m_watch->Read(changes);
            if (result == FolderWatch::ReadResult::Empty) {
                m_quietSinceNs = beforeNs;
                break;
            }
            if (result == FolderWatch::ReadResult::Failed) {
                // Nothing more can be learnt from this descriptor; say so and wait for Stop.
                PostError(SystemErrorText(errno));
                deaf = true;
                break;
            }
            for (const FolderWatch::Change& change : changes)
                Handle(change);
        }
        // Renames whose arrival half never came are settled only once the queue is empty.
        m_watch->SettleMoves();
        PruneReadyMarks();

        // poll ignores a negative descriptor, so a deaf watch leaves only the wake descriptor.
        pollfd fds[2] = {{m_wakeFd.get(), POLLIN, 0},
                         {deaf ? -1 : m_watch->Descriptor(), POLLIN, 0}};
        // Folders that could not be watched are tried again while there are any.
        const bool retrying = !deaf && m_setup.RetryIntervalMs > 0 && m_watch->HasUnwatched();
        qint64 wakeMs = -1;
        if (periodic)
            wakeMs = nextScanMs;
        if (retrying && (wakeMs < 0 || nextRetryMs < wakeMs))
            wakeMs = nextRetryMs;
        // Example: scan due in 5000 ms and retry in 2000 ms give a 2000 ms timeout; with neither
        // scheduled it is -1 and poll waits for a record or Stop.
        const int timeoutMs = wakeMs < 0 ? -1 : int(std::max<qint64>(0, wakeMs - SteadyMs()));
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno != EINTR) {
            PostError(SystemErrorText(errno));
            return;
        }
        if (fds[0].revents)
            return; // Stop
        if (periodic && SteadyMs() >= nextScanMs) {
            Rescan(ScanKind::Periodic);
            nextScanMs = SteadyMs() + m_setup.RescanIntervalMs;
        }
        // While nothing is unwatched the retry time keeps sliding, so the first retry comes a full
        // interval after a folder fails.
        if (!retrying)
            nextRetryMs = SteadyMs() + m_setup.RetryIntervalMs;
        else if (SteadyMs() >= nextRetryMs) {
            RetryUnwatched();
            nextRetryMs = SteadyMs() + m_setup.RetryIntervalMs;
        }
    }
}

void TWaitThread::Handle(const FolderWatch::Change& change) {
    using Kind = FolderWatch::Change::Kind;
    switch (change.kind) {
    case Kind::File:
        HandleNotification(m_watch->Root() + change.relPath);
        break;
    case Kind::FolderArrived:
        // Files already inside a folder that was created or moved in raise no records of their
        // own (or raised them before the folder was watched).
        OfferFolder(change.relPath);
        break;
    case Kind::Overflow:
        Rescan(ScanKind::Overflow);
        break;
    case Kind::RootLost:
        PostError(
            QStringLiteral("The watched folder %1 was removed or moved away").arg(m_watch->Root()));
        break;
    case Kind::WatchError:
        PostError(change.text);
        break;
    }
}

void TWaitThread::OfferFolder(const QString& relDir) {
    std::vector<QString> errors;
    // newFolder is ignored: every file found is offered.
    m_watch->Walk([&](const QString& folder, const QString& name,
                      bool) { HandleNotification(m_watch->Root() + folder + name); },
                  errors, relDir);
    for (const QString& error : errors)
        PostError(error);
}

void TWaitThread::RetryUnwatched() {
    std::vector<QString> errors;
    const std::vector<QString> watched = m_watch->RetryUnwatched(errors);
    for (const QString& error : errors)
        PostError(error);
    // Files written while the folder was not watched raised no records here.
    for (const QString& relDir : watched)
        OfferFolder(relDir);
}

void TWaitThread::HandleNotification(const QString& fullPath) {
    if (!Accepts(fullPath, m_setup.ExtensionFilter))
        return;
    std::lock_guard lock(HotDirLocks::Waiting());
    // A file already waiting keeps its one waiter, so repeated write records during a copy add
    // nothing.
    if (!m_waitingByPath.contains(fullPath))
        AddWaiting(fullPath);
}

void TWaitThread::Rescan(ScanKind kind) {
    const bool periodic = m_setup.RescanIntervalMs > 0;
    const qint64 scanStartNs = RealtimeNs();
    // Changes made after the last moment the queue was known to be empty may have been lost.
    const qint64 lostSinceNs = m_quietSinceNs - TimestampSlackNs;
    QHash<QString, FileSignature> snapshot;
    std::vector<QString> errors;
    m_watch->Walk(
        [&](const QString& relDir, const QString& name, bool newFolder) {
            const QString path = m_watch->Root() + relDir + name;
            if (!Accepts(path, m_setup.ExtensionFilter))
                return;
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                return;
            const FileSignature signature = FileSignature::Of(st);
            bool changed = newFolder;
            // After an overflow, files changed since shortly before the last quiet moment may have
            // lost their records. Example: quiet at 100 s gives lostSinceNs at 99 s, so a file
            // changed at 99.5 s is queued.
            if (kind == ScanKind::Overflow && signature.NewestChangeNs() >= lostSinceNs)
                changed = true;
            if (periodic) {
                const auto previous = m_snapshot.constFind(path);
                // New files and differing signatures count as changed; the Snapshot kind only
                // records.
                if (kind != ScanKind::Snapshot &&
                    (previous == m_snapshot.constEnd() || *previous != signature))
                    changed = true;
                snapshot.insert(path, signature);
            }
            if (changed)
                AddCandidate(path, signature);
        },
        errors);
    // Only periodic mode keeps snapshots; without it the built map stays empty and is dropped.
    if (periodic) {
        m_snapshot = std::move(snapshot);
        m_lastScanStartNs = scanStartNs;
    }
    for (const QString& error : errors)
        PostError(error);
}

void TWaitThread::AddCandidate(const QString& fullPath, const FileSignature& signature) {
    std::lock_guard lock(HotDirLocks::Waiting());
    if (m_waitingByPath.contains(fullPath))
        return;
    const auto mark = m_readyMarks.constFind(fullPath);
    // Without this check every periodic or overflow rescan would queue a file already handed over.
    if (mark != m_readyMarks.constEnd() && mark->signature == signature)
        return; // handed over (or about to be) and untouched since
    AddWaiting(fullPath);
}

void TWaitThread::PruneReadyMarks() {
    // A mark matters while a rescan could still take its unchanged file as changed: the
    // overflow rule looks at changes after the last quiet moment, the periodic rule at changes
    // since the previous scan.
    const bool periodic = m_setup.RescanIntervalMs > 0;
    const qint64 lostSinceNs = m_quietSinceNs - TimestampSlackNs;
    std::lock_guard lock(HotDirLocks::Waiting());
    // Below the threshold nothing is pruned, which keeps this per-loop call cheap.
    if (m_readyMarks.size() < ReadyMarkPruneThreshold)
        return;
    for (auto it = m_readyMarks.begin(); it != m_readyMarks.end();) {
        // A mark recorded before the last scan started has a matching entry in that scan's
        // snapshot, so the periodic rule can no longer flag it; without periodic scans only the
        // overflow rule matters.
        const bool seenByScan = !periodic || it->recordedNs < m_lastScanStartNs;
        if (seenByScan && it->signature.NewestChangeNs() < lostSinceNs)
            it = m_readyMarks.erase(it);
        else
            ++it;
    }
}

void TWaitThread::PostError(const QString& text) {
    std::lock_guard lock(HotDirLocks::Waiting());
    m_pendingErrors.push_back(text);
}

void TWaitThread::Offer(const QString& fullPath) {
    std::lock_guard lock(HotDirLocks::Waiting());
    if (!m_waitingByPath.contains(fullPath))
        AddWaiting(fullPath);
}

void TWaitThread::AddWaiting(const QString& path) {
    auto waiter = std::make_unique<TfileWaiter>();
    waiter->FileName = path;
    // The size at queueing time is the first reference; the first check only counts if the size is
    // unchanged since.
    waiter->LastSize = FileSizeOf(path);
    waiter->StableCount = 0;
    m_waitingByPath.insert(path, waiter.get());
    m_waiting.push_back(std::move(waiter));
    m_readyMarks.remove(path); // it changed again; a new mark comes when it is ready again
}

void TWaitThread::RemoveWaiting(const QString& path) {
    // Taken from the map first, because erasing the owning unique_ptr destroys the waiter.
    TfileWaiter* waiter = m_waitingByPath.take(path);
    if (!waiter)
        return;
    for (auto it = m_waiting.end(); it != m_waiting.begin();) {
        --it;
        if (it->get() == waiter) {
            m_waiting.erase(it);
            break;
        }
    }
}

bool TWaitThread::CheckWaiting(std::vector<QString>& errors) {
    std::lock_guard lock(HotDirLocks::Waiting());
    OpenWriterTable writers; // filled only if some file needs the /proc fallback
    bool anyReady = false;
    // Backwards by index, because RemoveWaiting erases from m_waiting and earlier indices stay
    // valid.
    for (size_t i = m_waiting.size(); i-- > 0;) {
        TfileWaiter& waiter = *m_waiting[i];
        struct stat st {};
        if (::stat(QFile::encodeName(waiter.FileName).constData(), &st) != 0) {
            // The name is copied because RemoveWaiting destroys the waiter that owns it.
            RemoveWaiting(QString(waiter.FileName));
            continue;
        }
        const qint64 sizeBytes = st.st_size;
        // An empty file never counts as stable. Example with StableChecks 3, queued at size 10:
        // checks seeing 20, 20, 20, 20 reset on the first, then count 1, 2 and 3, so the fourth
        // check hands it over.
        if (sizeBytes != 0 && sizeBytes == waiter.LastSize &&
            IsFileFree(waiter.FileName, writers)) {
            if (++waiter.StableCount >= m_setup.StableChecks) {
                const QString path = waiter.FileName;
                m_monitor.AppendReady(path);
                // The mark keeps the signature just checked, so AddCandidate can ignore it until
                // the file changes.
                m_readyMarks.insert(path, {FileSignature::Of(st), RealtimeNs()});
                RemoveWaiting(path);
                anyReady = true;
            }
        } else {
            waiter.LastSize = sizeBytes;
            waiter.StableCount = 0;
        }
    }
    // The swap hands pending errors to the caller; the clear drops whatever the caller's vector
    // held before.
    errors.swap(m_pendingErrors);
    m_pendingErrors.clear();
    return anyReady;
}
