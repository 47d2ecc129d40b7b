#pragma once
// Claims that let several processes, on one machine or many, share one hot folder: whoever
// creates "<output>.claim" first (O_CREAT|O_EXCL, atomic on local and NFS v3+ file systems)
// converts the file; the others leave it alone until the claim is released or its owner is
// found dead. The claimant has the engine write a private file beside the output and renames it
// into place itself, only while the claim is still its own.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/types.h>

/// The system calls claims make; tests replace them to make one fail. Defaults are the
/// system's own.
struct ClaimCalls {
    int (*open)(const char* path, int flags, mode_t mode) = nullptr;
    ssize_t (*write)(int fd, const void* data, size_t size) = nullptr;
    int (*ftruncate)(int fd, off_t length) = nullptr;
    int (*fsync)(int fd) = nullptr;
    int (*close)(int fd) = nullptr;
    int (*rename)(const char* from, const char* to) = nullptr;
    int (*link)(const char* from, const char* to) = nullptr;
    int (*unlink)(const char* path) = nullptr;
    int (*kill)(pid_t pid, int signal) = nullptr;
};
/// The calls in use; changing them is for tests, while no claim is made or judged.
ClaimCalls& JobClaimCalls();
ClaimCalls SystemClaimCalls();

/// Who claims: the host's name, the process and a token unique to this process's claimer.
struct ClaimIdentity {
    QString host;
    qint64 pid = 0;
    QString token; ///< 12 hex digits, also part of the private output's name

    /// This process, with a fresh token.
    static ClaimIdentity OfThisProcess();
};

/// What a claim file says: "host=", "pid=", "token=", "time=" (ISO 8601, UTC, when taken) and
/// "beat=" (raised by every refresh), one per line.
struct ClaimRecord {
    ClaimIdentity owner;
    QString time;
    qint64 beat = 0;
    bool valid = false; ///< every field was there

    static ClaimRecord Parse(const QByteArray& text);
    QByteArray Text() const;
};

/// The claim file of @p output.
QString ClaimPathFor(const QString& output);
/// The file the claimant's engine writes for @p output: hidden, beside it, named by the token,
/// with the output's extension (".clip.flv.<token>.flv").
QString PrivateOutputFor(const QString& output, const QString& token);

/// One claim this process holds or tries to hold. Not copyable; the claim is released (its file
/// and the private output removed) when the object goes while still holding it.
/// Owning thread only.
class JobClaim {
public:
    enum class Result {
        Claimed,       ///< the claim file is ours
        HeldElsewhere, ///< a claim file exists already
        Failed,        ///< the file system refused (the reason in the error text)
    };

    JobClaim(const QString& output, const ClaimIdentity& me);
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

    const QString& Output() const { return m_output; }
    QString ClaimPath() const { return ClaimPathFor(m_output); }
    QString PrivateOutput() const { return PrivateOutputFor(m_output, m_me.token); }
    bool Holds() const { return m_fd >= 0; }

    /// Creates the claim file atomically and writes who holds it.
    Result TryClaim(QString* error);
    /// Raises the beat in the claim file so that others see its owner alive. False when the
    /// claim is not ours any more (taken over) or cannot be written.
    bool Refresh(QString* error);
    /// Whether the claim file at its path is still the one this object created.
    bool StillOurs() const;
    /// Renames the private output to the output and releases the claim; only while the claim is
    /// still ours. False with a reason otherwise (the private output is removed then).
    bool Commit(QString* error);
    /// Removes the private output and, when still ours, the claim file.
    void Release();

private:
    QString m_output;
    ClaimIdentity m_me;
    ClaimRecord m_record;
    int m_fd = -1; ///< the claim file, open while held
};

/// Watches claim files held by others and tells when one was abandoned: at once when its owner
/// was a process of this host that is gone, else when its beat has not changed for the time-out
/// as measured by this process's own clock (so the hosts' clocks need not agree).
/// Owning thread only.
class ClaimReferee {
public:
    enum class Verdict {
        Free,      ///< no claim file (any more)
        Alive,     ///< its owner may still be converting
        Abandoned, ///< its owner is gone; TakeOver may remove it
    };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ClaimReferee(const ClaimIdentity& me, std::chrono::milliseconds timeout, Clock clock = {});

    /// Reads the claim file at @p claimPath and judges it.
    Verdict Judge(const QString& claimPath);
    /// Removes an abandoned claim (as Judge last saw it) with the dead owner's private output
    /// and partial files. The claim is moved aside first, atomically, so of several processes
    /// that judged it abandoned only one removes it, and a claim renewed meanwhile is put back.
    /// True when it was removed (@p dead then holds what it said); the caller then claims as
    /// usual.
    bool TakeOver(const QString& claimPath, QString* error, ClaimRecord* dead = nullptr);

private:
    struct Seen {
        QByteArray text;
        std::chrono::steady_clock::time_point since;
    };
    ClaimIdentity m_me;
    std::chrono::milliseconds m_timeout;
    Clock m_clock;
    QHash<QString, Seen> m_seen; ///< last text of each judged claim and when it was first seen
};
