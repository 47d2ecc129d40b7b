/*
 * Lets several watchers share one output tree through claim files. A job is claimed by creating
 * "<output>.claim" exclusively and writing a record (host, pid, token, time, beat) into it. The
 * holder rewrites the record with a rising beat to show it is alive, converts into a private name
 * that carries its token, and at Commit renames that file onto the real output only while the
 * claim file is still the one it opened. ClaimReferee judges other owners' claims, and TakeOver,
 * which needs an earlier Judge of the same path, moves a dead claim aside and removes its owner's
 * leftovers. Every system call goes through JobClaimCalls, so tests can replace them.
 */
#include "app/batch/JobClaim.h"

#include "hotdir/FileProbe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each entry is the real POSIX function; open is wrapped in a lambda because ::open takes a
// variable argument list.
ClaimCalls SystemClaimCalls() {
    ClaimCalls c;
    c.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
    c.write = ::write;
    c.ftruncate = ::ftruncate;
    c.fsync = ::fsync;
    c.close = ::close;
    c.rename = ::rename;
    c.link = ::link;
    c.unlink = ::unlink;
    c.kill = ::kill;
    return c;
}

// One table for the process, built on first use; every call in this file reads it at the moment of
// the call, so entries swapped later take effect at once.
ClaimCalls& JobClaimCalls() {
    static ClaimCalls calls = SystemClaimCalls();
    return calls;
}

namespace {

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// At most 4096 bytes are read; a file that cannot be opened, whether missing or unreadable,
// reports exists as false, which Judge treats as a free claim.
QByteArray ReadSmallFile(const QString& path, bool* exists) {
    QFile file(path);
    *exists = file.open(QIODevice::ReadOnly);
    return *exists ? file.read(4096) : QByteArray();
}

/// Writes all of @p bytes at the start of @p fd, which is cut to them, and flushes it.
bool WriteWhole(int fd, const QByteArray& bytes, int* failure) {
    // Cutting to zero and seeking to the start first makes the file hold exactly the new bytes,
    // with nothing of an earlier record after them.
    const ClaimCalls& calls = JobClaimCalls();
    if (calls.ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        *failure = errno;
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = calls.write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A write interrupted by a signal is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is reported as ENOSPC so the loop cannot spin without progress.
        if (n <= 0) {
            *failure = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += n;
    }
    if (calls.fsync(fd) != 0 && errno != EINVAL) { // some file systems cannot flush: no matter
        *failure = errno;
        return false;
    }
    return true;
}

/// Removes the private output of @p output for @p token and the engine's partial files of it.
void RemovePrivateFiles(const QString& output, const QString& token) {
    // Example: output "/out/a.mp4" with token "abc" gives the private name ".a.mp4.abc.mp4", so
    // the patterns match that file and ".a.mp4.abc.mp4.*.part".
    const QString privateName = QFileInfo(PrivateOutputFor(output, token)).fileName();
    const QDir folder = QFileInfo(output).dir();
    // The engine writes "." + name + "." + random + ".part" and renames it when done.
    const QStringList leftovers =
        folder.entryList({privateName, QLatin1Char('.') + privateName + QStringLiteral(".*.part")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers)
        JobClaimCalls().unlink(Encoded(folder.filePath(name)).constData());
}

// Device and inode of the open descriptor are compared with what the path names now; after a
// takeover has renamed the claim aside, or another claim replaced it, they differ and the answer
// is false.
bool SameFile(int fd, const QString& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::stat(Encoded(path).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

} // namespace

// ------------------------------------------------------------------------------- identity

ClaimIdentity ClaimIdentity::OfThisProcess() {
    // Reading one byte less than the buffer keeps a closing zero; the host stays empty when
    // gethostname fails. The token is the first 12 hex digits of a random UUID.
    ClaimIdentity me;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0)
        me.host = QString::fromLocal8Bit(name);
    me.pid = ::getpid();
    me.token = QUuid::createUuid().toString(QUuid::Id128).left(12);
    return me;
}

// Lines without '=', or starting with it, and unknown keys are skipped; a known key counts only
// with a non-empty value that, for pid and beat, is a number.
ClaimRecord ClaimRecord::Parse(const QByteArray& text) {
    ClaimRecord record;
    int fields = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        bool ok = true;
        if (key == "host")
            record.owner.host = value;
        else if (key == "pid")
            record.owner.pid = value.toLongLong(&ok);
        else if (key == "token")
            record.owner.token = value;
        else if (key == "time")
            record.time = value;
        else if (key == "beat")
            record.beat = value.toLongLong(&ok);
        else
            continue;
        fields += ok && !value.isEmpty() ? 1 : 0;
    }
    // A record is valid only when five fields counted, so a half-written claim file parses as
    // invalid.
    record.valid = fields == 5;
    return record;
}

// One "key=value" line per field, each ending in "\n", which is the form Parse reads back.
QByteArray ClaimRecord::Text() const {
    return "host=" + owner.host.toUtf8() + "\npid=" + QByteArray::number(owner.pid) +
           "\ntoken=" + owner.token.toUtf8() + "\ntime=" + time.toUtf8() +
           "\nbeat=" + QByteArray::number(beat) + "\n";
}

QString ClaimPathFor(const QString& output) {
    return output + QStringLiteral(".claim");
}

// Example: "/out/clip.mp4" with token "abc123" becomes "/out/.clip.mp4.abc123.mp4"; "/out/clip"
// becomes "/out/.clip.abc123". The leading dot hides it.
QString PrivateOutputFor(const QString& output, const QString& token) {
    // The extension stays last: the conversion is set up from it.
    const QFileInfo info(output);
    const QString suffix = info.suffix();
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + token +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

// ---------------------------------------------------------------------------------- claim

JobClaim::JobClaim(const QString& output, const ClaimIdentity& me)
    : m_output(output)
    , m_me(me) {}

JobClaim::~JobClaim() {
    Release();
}

JobClaim::Result JobClaim::TryClaim(QString* error) {
    if (Holds())
        return Result::Claimed;
    const ClaimCalls& calls = JobClaimCalls();
    // O_EXCL makes the creation atomic: of several watchers only one creates the file, and the
    // others get EEXIST.
    const int fd =
        calls.open(Encoded(ClaimPath()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int failure = errno;
        if (failure == EEXIST)
            return Result::HeldElsewhere;
        if (error)
            *error = QStringLiteral("Cannot claim %1: %2").arg(m_output, SystemErrorText(failure));
        return Result::Failed;
    }
    m_record = {};
    m_record.owner = m_me;
    m_record.time = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    m_record.beat = 1;
    m_record.valid = true;
    int failure = 0;
    // A record that cannot be written is removed again, so no claim without content is left
    // behind.
    if (!WriteWhole(fd, m_record.Text(), &failure)) {
        calls.close(fd);
        calls.unlink(Encoded(ClaimPath()).constData());
        if (error)
            *error = QStringLiteral("Cannot claim %1: %2").arg(m_output, SystemErrorText(failure));
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Claimed;
}

bool JobClaim::StillOurs() const {
    return Holds() && SameFile(m_fd, ClaimPath());
}

bool JobClaim::Refresh(QString* error) {
    if (!StillOurs()) {
        if (error)
            *error = QStringLiteral("The claim on %1 was taken over").arg(m_output);
        return false;
    }
    // Raising the beat changes the file's text, and that change is what makes other watchers'
    // referees restart their timeout.
    ++m_record.beat;
    int failure = 0;
    if (!WriteWhole(m_fd, m_record.Text(), &failure)) {
        if (error)
            *error = QStringLiteral("Cannot refresh the claim on %1: %2")
                         .arg(m_output, SystemErrorText(failure));
        return false;
    }
    return true;
}

// Every path through Commit releases the claim, so afterwards the object holds nothing; the rename
// within one folder replaces the output in a single step.
bool JobClaim::Commit(QString* error) {
    if (!StillOurs()) {
        if (error)
            *error = QStringLiteral("The claim on %1 was taken over; its output was not used")
                         .arg(m_output);
        Release();
        return false;
    }
    const ClaimCalls& calls = JobClaimCalls();
    if (calls.rename(Encoded(PrivateOutput()).constData(), Encoded(m_output).constData()) != 0) {
        const int failure = errno;
        if (error)
            *error = QStringLiteral("The output could not be given its name %1: %2")
                         .arg(m_output, SystemErrorText(failure));
        Release();
        return false;
    }
    Release();
    return true;
}

// The claim file is unlinked only while it is still ours, so a claim another watcher made after a
// takeover is left alone; the descriptor is always closed.
void JobClaim::Release() {
    if (!Holds())
        return;
    // The engine removes its own partial file when a run fails or stops; only a dead process
    // leaves one, for TakeOver to find.
    JobClaimCalls().unlink(Encoded(PrivateOutput()).constData());
    const ClaimCalls& calls = JobClaimCalls();
    if (StillOurs())
        calls.unlink(Encoded(ClaimPath()).constData());
    calls.close(m_fd);
    m_fd = -1;
}

// -------------------------------------------------------------------------------- referee

ClaimReferee::ClaimReferee(const ClaimIdentity& me, std::chrono::milliseconds timeout, Clock clock)
    : m_me(me)
    , m_timeout(timeout)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {}

// m_seen keeps, per path, the text and when this referee first saw that text. The timeout runs
// from that moment, not from the file's times, so other hosts' clocks play no part. Example:
// timeout 60 s, a new beat seen at 30 s moves the start to 30 s, and the claim counts as abandoned
// from 90 s on if unchanged.
ClaimReferee::Verdict ClaimReferee::Judge(const QString& claimPath) {
    bool exists = false;
    const QByteArray text = ReadSmallFile(claimPath, &exists);
    if (!exists) {
        m_seen.remove(claimPath);
        return Verdict::Free;
    }
    const auto now = m_clock();
    auto seen = m_seen.find(claimPath);
    if (seen == m_seen.end() || seen->text != text)
        seen = m_seen.insert(claimPath, {text, now});
    const ClaimRecord record = ClaimRecord::Parse(text);
    // Signal 0 only probes; ESRCH means no such process, while any other failure falls back on the
    // timeout.
    if (record.valid && record.owner.host == m_me.host && record.owner.pid > 0) {
        // A process of this host: gone is gone, whatever the beat says.
        if (JobClaimCalls().kill(pid_t(record.owner.pid), 0) != 0 && errno == ESRCH)
            return Verdict::Abandoned;
    }
    return now - seen->since >= m_timeout ? Verdict::Abandoned : Verdict::Alive;
}

// Only a claim judged before can be taken over, since its judged text is the proof of what may be
// removed.
bool ClaimReferee::TakeOver(const QString& claimPath, QString* error, ClaimRecord* dead) {
    const auto judged = m_seen.constFind(claimPath);
    if (judged == m_seen.constEnd())
        return false;
    const QByteArray expected = judged->text;
    const ClaimCalls& calls = JobClaimCalls();
    const QString aside = claimPath + QLatin1Char('.') + m_me.token + QStringLiteral(".stale");
    // The rename to a name carrying our own token succeeds for one referee only; the others get
    // ENOENT.
    if (calls.rename(Encoded(claimPath).constData(), Encoded(aside).constData()) != 0) {
        const int failure = errno;
        if (failure != ENOENT && error) // ENOENT: another process took it over first
            *error =
                QStringLiteral("Cannot take over %1: %2").arg(claimPath, SystemErrorText(failure));
        return false;
    }
    bool exists = false;
    const QByteArray moved = ReadSmallFile(aside, &exists);
    // Unequal text means the owner refreshed it after the judgement.
    if (moved != expected) {
        // Renewed (or replaced by a new claimant) since it was judged: put it back. Should a
        // new claim have appeared meanwhile, the moved one stays lost and its owner learns so
        // at its next refresh or when it commits.
        calls.link(Encoded(aside).constData(), Encoded(claimPath).constData());
        calls.unlink(Encoded(aside).constData());
        return false;
    }
    calls.unlink(Encoded(aside).constData());
    m_seen.remove(claimPath);
    const ClaimRecord record = ClaimRecord::Parse(expected);
    QString output = claimPath;
    output.chop(QStringLiteral(".claim").size());
    // Leftovers are removed only with a known token, so the patterns name that dead owner's files
    // alone.
    if (record.valid && !record.owner.token.isEmpty())
        RemovePrivateFiles(output, record.owner.token);
    if (dead)
        *dead = record;
    return true;
}
