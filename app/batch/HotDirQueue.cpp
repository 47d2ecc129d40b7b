/*
 * Watches an input folder for ready .avi files and converts each into the matching sub-folder of
 * the output folder, writing one log file per day in the log folder. CheckFolders checks all three
 * folders before anything is made. StartWatching then starts the monitor and a queue run,
 * optionally offering existing files whose output is not current. Files the monitor reports ready
 * become jobs through OnHotFileReady. With shared folders, MayTake claims each output before
 * taking it, the engine writes the claim's private output, and CommitOutput puts that output in
 * place. Claims are refreshed on a timer and released when a job is decided or watching stops.
 */
#include "app/batch/HotDirQueue.h"

#include "app/batch/EngineAdapter.h"
#include "app/batch/PresetMapping.h"
#include "hotdir/FileProbe.h"
#include "settings/GlobalSettings.h"
#include "util/Utility.h"
#include "util/myutility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

/// @p path with symbolic links resolved as far as it exists, without a trailing "/".
QString Resolved(const QString& path) {
    // absolute and weakly_canonical report errors in ec instead of throwing; weakly_canonical
    // resolves links of the leading part that exists and keeps the rest as written.
    std::error_code ec;
    const std::filesystem::path absolute =
        std::filesystem::absolute(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    // If resolving fails, the lexically normalised absolute path is used.
    if (ec)
        resolved = absolute.lexically_normal();
    QString text = QFile::decodeName(QByteArray::fromStdString(resolved.string()));
    // Trailing slashes are removed, but a lone "/" stays, so the root remains a path.
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString Clean(const QString& path) {
    const QString trimmed = path.trimmed();
    // A blank path gives an empty result, which later checks report as missing rather than taking
    // the current folder.
    return trimmed.isEmpty() ? QString() : QDir::cleanPath(QDir(trimmed).absolutePath());
}

/// The nearest folder of @p path that exists (the path itself when it does).
QString ExistingAncestor(QString path) {
    // A dangling symbolic link counts as present and stops the walk; the root, whose parent is
    // itself, also ends it. For example, /a/b/c with only /a existing gives /a.
    while (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}

/// Whether one folder the run writes into can serve, without changing anything: it is a
/// writable folder, or (with @p create) it is missing and its nearest existing parent is a
/// writable folder.
HotDirCheck CheckWritableFolder(const QString& folder, bool create, const char* what,
                                HotDirProblem missing, HotDirProblem unusable) {
    const QString name = QString::fromLatin1(what);
    if (folder.isEmpty())
        return {missing, QStringLiteral("No %1 folder given").arg(name)};
    const QString existing = ExistingAncestor(folder);
    const bool exists = existing == folder;
    if (!exists && !create)
        return {missing, QStringLiteral("The %1 folder %2 does not exist").arg(name, folder)};
    if (!QFileInfo(existing).isDir()) {
        // An existing non-folder is unusable when creating and missing otherwise; a missing folder
        // whose nearest present ancestor is a file cannot be created, reported with the ENOTDIR
        // text.
        if (exists)
            return {create ? unusable : missing,
                    QStringLiteral("The %1 folder %2 is not a folder").arg(name, folder)};
        return {unusable, QStringLiteral("The %1 folder %2 cannot be created: %3")
                              .arg(name, folder, SystemErrorText(ENOTDIR))};
    }
    // Write and search permission on the folder, or on the ancestor where it would be made, are
    // both needed to create entries in it.
    if (::access(QFile::encodeName(existing).constData(), W_OK | X_OK) != 0) {
        const QString reason = SystemErrorText(errno);
        return {unusable, QString::fromLatin1(exists ? "The %1 folder %2 cannot be written: %3"
                                                     : "The %1 folder %2 cannot be created: %3")
                              .arg(name, folder, reason)};
    }
    return {};
}

/// Makes @p folder with its parents when missing.
HotDirCheck MakeFolder(const QString& folder, const char* what, HotDirProblem unusable) {
    std::error_code ec;
    // create_directories returns false without an error when the path already exists, so only a
    // set ec counts as failure.
    if (!QFileInfo(folder).isDir() &&
        !std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec) && ec)
        return {unusable, QStringLiteral("The %1 folder %2 cannot be created: %3")
                              .arg(QString::fromLatin1(what), folder, SystemErrorText(ec.value()))};
    return {};
}

} // namespace

bool IsSameOrInside(const QString& path, const QString& folder) {
    if (path.trimmed().isEmpty() || folder.trimmed().isEmpty())
        return false;
    // Both sides are resolved, so links and relative parts cannot hide that the output is the
    // input or lies below it.
    const QString p = Resolved(path);
    const QString f = Resolved(folder);
    return p == f || p.startsWith(IncludeBackslash(f));
}

bool AppendHotLog(const QString& line, const QString& file, QString* error) {
    QFile log(file);
    // Unbuffered: the one write below is the system's write, whose failure is seen here.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = log.errorString();
        return false;
    }
    // The line goes out in the local 8-bit encoding with a CRLF ending, in one write; a short
    // write counts as failure.
    const QByteArray bytes = line.toLocal8Bit() + "\r\n";
    if (log.write(bytes) != bytes.size()) {
        if (error)
            *error = log.errorString();
        return false;
    }
    return true;
}

HotDirQueue::HotDirQueue(EngineAdapter& engine, const TcdSettings* settings, QObject* parent)
    : ConversionQueue(engine, parent)
    , m_settings(settings)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_me(ClaimIdentity::OfThisProcess()) {
    // The monitor's second argument is ignored.
    m_monitor.OnFileReady = [this](const QString& path, quintptr) { OnHotFileReady(path); };
    m_monitor.OnError = [this](const QString& text) { Q_EMIT problem(text); };
    connect(&m_refreshTimer, &QTimer::timeout, this, &HotDirQueue::RefreshClaims);
}

HotDirQueue::~HotDirQueue() {
    ReleaseClaims();
    m_monitor.Stop();
    // The callbacks are cleared after Stop, so the monitor keeps no lambda that captures this
    // object.
    m_monitor.OnFileReady = nullptr;
    m_monitor.OnError = nullptr;
}

HotDirCheck HotDirQueue::CheckFolders(const HotDirFolders& folders, bool createMissing) {
    const QString input = Clean(folders.input);
    const QString output = Clean(folders.output);
    const QString log = Clean(folders.log);
    // An input that is not a folder fails here, before the other folders are looked at.
    if (input.isEmpty() || !QFileInfo(input).isDir())
        return {HotDirProblem::InputMissing,
                input.isEmpty() ? QStringLiteral("No input folder given")
                                : QStringLiteral("The input folder %1 does not exist").arg(input)};
    if (::access(QFile::encodeName(input).constData(), R_OK | X_OK) != 0) {
        const QString reason = SystemErrorText(errno);
        return {HotDirProblem::InputUnreadable,
                QStringLiteral("The input folder %1 cannot be read: %2").arg(input, reason)};
    }
    const HotDirCheck inside{
        HotDirProblem::OutputInsideInput,
        QStringLiteral("The output folder %1 lies inside the input folder %2").arg(output, input)};
    // An empty output gives false here; CheckWritableFolder then reports it as missing.
    const bool outputInside = IsSameOrInside(output, input);
    if (createMissing && outputInside) // found before a folder would be made inside the input
        return inside;
    // Every check before anything is made: a refused run leaves no folder behind.
    if (HotDirCheck c =
            CheckWritableFolder(output, createMissing, "output", HotDirProblem::OutputMissing,
                                HotDirProblem::OutputUnusable);
        !c.Ok())
        return c;
    if (HotDirCheck c = CheckWritableFolder(log, createMissing, "log", HotDirProblem::LogMissing,
                                            HotDirProblem::LogUnwritable);
        !c.Ok())
        return c;
    // Without creation, a missing or unusable output is reported before containment.
    if (outputInside)
        return inside;
    if (createMissing) {
        // Folders are made only after every check has passed, output before log.
        if (HotDirCheck c = MakeFolder(output, "output", HotDirProblem::OutputUnusable); !c.Ok())
            return c;
        if (HotDirCheck c = MakeFolder(log, "log", HotDirProblem::LogUnwritable); !c.Ok())
            return c;
    }
    return {};
}

HotDirCheck HotDirQueue::StartWatching(const HotDirFolders& folders, bool createMissing) {
    if (IsRunning())
        return {HotDirProblem::WatchFailed, QStringLiteral("The hot directory is watched already")};
    if (HotDirCheck c = CheckFolders(folders, createMissing); !c.Ok())
        return c;
    // The cleaned paths are kept for OutputPathFor and CatchUpFiles; m_folders changes only once
    // the monitor has started.
    HotDirFolders used = folders;
    used.input = Clean(folders.input);
    used.output = Clean(folders.output);
    used.log = Clean(folders.log);
    m_monitor.Directory = used.input;
    m_monitor.WatchSubtree = used.subFolders;
    m_monitor.ExtensionFilter = QStringLiteral(".avi");
    if (!m_monitor.Start())
        return {HotDirProblem::WatchFailed,
                QStringLiteral("Cannot watch %1: %2").arg(used.input, m_monitor.LastError())};
    m_folders = used;
    m_logFailing = false;
    m_held.clear();
    m_retryAt.clear();
    // Claims exist only with the shared option; the refresh timer fires at most every 50 ms.
    if (m_options.shared) {
        m_referee = std::make_unique<ClaimReferee>(
            m_me, std::chrono::milliseconds(m_options.claimTimeoutMs));
        m_refreshTimer.start(std::max(50, m_options.claimRefreshMs));
    }
    // The list is emptied and the run started before any file is offered, because OnHotFileReady
    // ignores files while no run is on.
    Clear();
    Start();
    // Catch-up files are offered in sorted path order.
    if (m_options.catchUp)
        for (const QString& file : CatchUpFiles())
            m_monitor.Offer(file);
    return {};
}

void HotDirQueue::StopWatching() {
    // The queue first: the converting job is logged as stopped while its folders are known.
    Stop();
    m_monitor.Stop();
    m_refreshTimer.stop();
    ReleaseClaims();
    m_referee.reset();
    Clear();
}

bool HotDirQueue::OutputIsCurrent(const QString& input, const QString& output) {
    const QFileInfo out(output);
    const QFileInfo in(input);
    // Equal times count as current; a missing input is never current.
    return out.isFile() && in.exists() && out.lastModified() >= in.lastModified();
}

QStringList HotDirQueue::CatchUpFiles() const {
    QStringList files;
    // Hidden and system files are included; sub-folders are walked only when watching the subtree.
    QDirIterator it(m_folders.input, QDir::Files | QDir::Hidden | QDir::System,
                    m_folders.subFolders ? QDirIterator::Subdirectories
                                         : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = it.fileName();
        if (!name.endsWith(QLatin1String(".avi"), Qt::CaseInsensitive))
            continue;
        // Files whose output is at least as new as the input are left out.
        if (!OutputIsCurrent(file, OutputPathFor(file)))
            files << file;
    }
    files.sort();
    return files;
}

TakeAnswer HotDirQueue::MayTake(const ConversionJob& job) {
    // Without sharing, every job is taken at once.
    if (!m_options.shared || !m_referee)
        return {};
    // A job answered Later waits out its retry deadline before another claim attempt.
    if (const auto next = m_retryAt.constFind(job.serial);
        next != m_retryAt.constEnd() && !next->hasExpired())
        return {TakeAnswer::Later, {}};
    // The claim lies beside the output: its folder of the mirrored tree is made first.
    QDir().mkpath(QFileInfo(job.output).absolutePath());
    auto claim = std::make_unique<JobClaim>(job.output, m_me);
    QString error;
    // At most three attempts. Claiming, failing or meeting a live owner ends the loop. An
    // abandoned claim is taken over and then tried again, so one call may both take over and
    // claim.
    for (int attempt = 0; attempt < 3; ++attempt) {
        switch (claim->TryClaim(&error)) {
        case JobClaim::Result::Failed:
            return {TakeAnswer::Fail, error};
        case JobClaim::Result::Claimed:
            m_retryAt.remove(job.serial);
            // Converted by another watcher meanwhile: its output is newer than the input.
            if (OutputIsCurrent(job.input, job.output)) {
                claim->Release();
                return {TakeAnswer::Elsewhere, {}};
            }
            // The claim is kept by serial until commit or decision; EngineOutputFor sends the
            // engine to its private output meanwhile.
            m_claims[job.serial] = std::move(claim);
            return {};
        case JobClaim::Result::HeldElsewhere:
            break;
        }
        const ClaimReferee::Verdict verdict = m_referee->Judge(claim->ClaimPath());
        // A live owner keeps the output; the job is tried again after the retry delay.
        if (verdict == ClaimReferee::Verdict::Alive)
            break;
        if (verdict == ClaimReferee::Verdict::Abandoned) {
            ClaimRecord dead;
            if (!m_referee->TakeOver(claim->ClaimPath(), &error, &dead)) {
                // A refused take-over with no error text is not reported.
                if (!error.isEmpty())
                    Q_EMIT problem(error);
                break;
            }
            Q_EMIT problem(QStringLiteral("Took over the claim on %1 from %2, process %3, which "
                                          "is gone")
                               .arg(job.output, dead.valid ? dead.owner.host : QStringLiteral("?"))
                               .arg(dead.owner.pid));
        }
    }
    // Every way out of the loop without a claim sets the next attempt at least 10 ms ahead.
    m_retryAt.insert(job.serial, QDeadlineTimer(std::max(10, m_options.claimRetryMs)));
    return {TakeAnswer::Later, {}};
}

QString HotDirQueue::EngineOutputFor(const ConversionJob& job) const {
    const auto claim = m_claims.find(job.serial);
    // Jobs without a claim write straight to job.output.
    return claim == m_claims.end() ? job.output : claim->second->PrivateOutput();
}

bool HotDirQueue::CommitOutput(const ConversionJob& job, QString* why) {
    const auto claim = m_claims.find(job.serial);
    if (claim == m_claims.end())
        return true;
    // The claim is dropped whether the commit worked or not, so OnJobDecided finds nothing left to
    // release.
    const bool ok = claim->second->Commit(why);
    m_claims.erase(claim);
    return ok;
}

void HotDirQueue::RefreshClaims() {
    for (auto& [serial, claim] : m_claims) {
        QString error;
        // A failed refresh is reported and the claim kept.
        if (!claim->Refresh(&error))
            Q_EMIT problem(error); // its commit will refuse the output
    }
}

void HotDirQueue::ReleaseClaims() {
    for (auto& [serial, claim] : m_claims)
        claim->Release();
    m_claims.clear();
}

void HotDirQueue::OnHotFileReady(const QString& path) {
    if (!IsRunning())
        return;
    // A job that has not started yet converts the file as it is when taken: one job is enough.
    for (const ConversionJob& job : Jobs())
        if (job.state == JobState::Waiting && job.input == path)
            return;
    // The full path serves as the caption.
    AddJob(path, path);
}

QString HotDirQueue::OutputPathFor(const QString& input) const {
    const QString relative = RelativeToFolder(input, m_folders.input);
    // For a relative text a/b/x.avi the sub-folder is a/b/; with no '/', lastIndexOf gives -1,
    // left(0) is empty and the output goes directly into the output folder.
    const QString subFolder = relative.left(relative.lastIndexOf(QLatin1Char('/')) + 1);
    return IncludeBackslash(m_folders.output) + subFolder +
           OutputNameFor(m_settings ? *m_settings : Settings(), input);
}

QString HotDirQueue::OutputPathFor(const ConversionJob& job) const {
    return OutputPathFor(job.input);
}

QString HotDirQueue::LogFileNameFor(const QString& logFolder, const QDate& day) {
    // One file per day, named by two-digit year, month and day.
    return IncludeBackslash(logFolder) + day.toString(QStringLiteral("yy-MM-dd")) +
           QStringLiteral(".log");
}

QString HotDirQueue::LogFileName() const {
    return LogFileNameFor(m_folders.log, m_clock().date());
}

QString HotDirQueue::TimeText(const QDateTime& now) const {
    return QLocale().toString(now.time(), QLocale::LongFormat);
}

void HotDirQueue::WriteLine(const QString& line, const QDateTime& now) {
    // The file comes from the line's own time, so held lines land in the log of the day they were
    // made.
    const QString file = LogFileNameFor(m_folders.log, now.date());
    QString error;
    if (AppendHotLog(line, file, &error)) {
        m_logFailing = false;
    } else if (!m_logFailing) {
        m_logFailing = true;
        Q_EMIT problem(QStringLiteral("Cannot write the log file %1: %2").arg(file, error));
    }
    Q_EMIT logLine(line);
}

void HotDirQueue::JobLine(const ConversionJob& job, const QString& line, const QDateTime& now) {
    if (HoldsJobLines())
        m_held[job.serial].append({line, now});
    else
        WriteLine(line, now);
}

void HotDirQueue::OnJobTaken(const ConversionJob& job) {
    // The output tree mirrors the input's sub-folders; a folder that cannot be made is reported
    // by the engine, which cannot create the file then.
    QDir().mkpath(QFileInfo(job.output).absolutePath());
    // Both lines share one time.
    const QDateTime now = m_clock();
    JobLine(job, QStringLiteral("Start: [") + TimeText(now) + QLatin1Char(']'), now);
    JobLine(job, QStringLiteral("Load: ") + job.input + QStringLiteral(" [Success]"), now);
}

void HotDirQueue::OnJobWarning(const ConversionJob& job, const QString& text) {
    JobLine(job, QStringLiteral("[Warning]: ") + text, m_clock());
}

void HotDirQueue::OnJobDecided(const ConversionJob& job) {
    const QDateTime now = m_clock();
    switch (job.state) {
    case JobState::Succeeded:
        JobLine(job, QStringLiteral("Save to: ") + job.output + QStringLiteral(" [Success]"), now);
        JobLine(job, QStringLiteral("Finish: [") + TimeText(now) + QLatin1Char(']'), now);
        break;
    case JobState::Failed:
        JobLine(job, QStringLiteral("[Error message]: ") + job.message, now);
        break;
    case JobState::Stopped:
        JobLine(job, QStringLiteral("Stopped: ") + job.input + QStringLiteral(" [Not converted]"),
                now);
        break;
    case JobState::Waiting:
    case JobState::Converting:
    case JobState::Elsewhere:
        break;
    }
    // With held lines the outcome lines were appended above, so the whole group is written here in
    // order; without holding, nothing is found.
    for (const auto& [line, at] : m_held.take(job.serial))
        WriteLine(line, at);
    // A job that failed or was stopped gives its claim up (its private output goes with it).
    if (const auto claim = m_claims.find(job.serial); claim != m_claims.end()) {
        // Successful jobs already gave their claim up in CommitOutput; a claim still here belongs
        // to a job that failed or was stopped.
        claim->second->Release();
        m_claims.erase(claim);
    }
}
