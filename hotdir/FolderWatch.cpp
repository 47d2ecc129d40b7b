/*
 * Turns inotify records for a root folder, and optionally every folder below it, into Change
 * values while keeping two mirror maps between watch descriptors and root-relative folder names.
 * Open places the root watch and, with a subtree, walks down placing watches. Read then drains the
 * non-blocking descriptor, and ParseRecord updates the maps as folders arrive, vanish or are
 * renamed. Folder moves are paired by cookie in m_pendingMoves until SettleMoves drops the
 * unmatched ones. Folders whose watch failed sit in m_unwatched with their errno until a later
 * Walk or RetryUnwatched watches them.
 */
#include "hotdir/FolderWatch.h"

#include "hotdir/FileProbe.h"
#include "util/myutility.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Created, written, closed after writing, moved in; moves out only matter for folders.
constexpr uint32_t FolderMask =
    IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_EXCL_UNLINK;

// Atomic so that SetAddWatchCall on one thread and a worker thread placing watches do not race;
// null means the real inotify_add_watch.
std::atomic<FolderWatch::AddWatchCall> g_addWatch{nullptr};

int CallAddWatch(int fd, const char* path, uint32_t mask) {
    // Loaded once per call, so a concurrent replacement cannot change the pointer between the test
    // and the call.
    if (const FolderWatch::AddWatchCall call = g_addWatch.load())
        return call(fd, path, mask);
    return ::inotify_add_watch(fd, path, mask);
}

// Closes the stream on every return path of ListFolder; a null stream from a failed opendir is
// skipped.
struct DirCloser {
    DIR* dir;
    ~DirCloser() {
        if (dir)
            ::closedir(dir);
    }
};

/// Lists the entries of one folder, split into sub-folders (symbolic links are not followed)
/// and everything else.
void ListFolder(const QString& path, std::vector<QString>& folders, std::vector<QString>& files) {
    DirCloser dir{::opendir(QFile::encodeName(path).constData())};
    // A folder that cannot be opened yields no entries, so callers treat it as empty rather than
    // failing.
    if (!dir.dir)
        return;
    while (const dirent* entry = ::readdir(dir.dir)) {
        const char* name = entry->d_name;
        // Skips "." and "..", so walks never revisit a folder or climb to its parent.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems report DT_UNKNOWN, so fstatat decides then; with AT_SYMLINK_NOFOLLOW a
        // link to a folder counts as a file, just as a DT_LNK entry does, so walks never follow
        // links.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::fstatat(::dirfd(dir.dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(st.st_mode);
        }
        (isFolder ? folders : files).push_back(QFile::decodeName(name));
    }
}

} // namespace

void FolderWatch::SetAddWatchCall(AddWatchCall call) {
    g_addWatch.store(call);
}

FolderWatch::~FolderWatch() {
    Close();
}

void FolderWatch::Close() {
    // Closing the inotify descriptor drops every kernel watch at once, so the maps are only
    // cleared, without inotify_rm_watch.
    m_fd.reset();
    m_rootWd = -1;
    m_relByWd.clear();
    m_wdByRel.clear();
    m_pendingMoves.clear();
    m_unwatched.clear();
}

QString FolderWatch::WatchErrorText(const QString& relDir, int error) const {
    QString folder = m_root + relDir;
    // Example: root "/data/" with relDir "" gives "/data", and with "a/b/" gives "/data/a/b"; a
    // lone "/" keeps its slash.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QStringLiteral("Cannot watch %1: %2").arg(folder, SystemErrorText(error));
}

QString FolderWatch::Open(const QString& root, bool subtree, std::vector<QString>& errors) {
    // Drops any previous descriptor and maps, so Open can be called again on the same object.
    Close();
    m_root = IncludeBackslash(root);
    m_subtree = subtree;
    // Non-blocking so that Read answers Empty instead of waiting.
    m_fd.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!m_fd)
        return SystemErrorText(errno);
    // Only the root watch asks for IN_MOVE_SELF, to notice the root itself moving; IN_ONLYDIR
    // makes a non-folder fail with ENOTDIR.
    m_rootWd = CallAddWatch(m_fd.get(), QFile::encodeName(root).constData(),
                            FolderMask | IN_MOVE_SELF | IN_ONLYDIR);
    if (m_rootWd < 0) {
        // Saved before Close, whose calls may overwrite errno.
        const int error = errno;
        Close();
        if (error == ENOTDIR)
            return QStringLiteral("Please input split directory firstly");
        return SystemErrorText(error);
    }
    // The root is registered as "", so names in its records need no prefix.
    m_relByWd.insert(m_rootWd, QString());
    m_wdByRel.insert(QString(), m_rootWd);
    if (subtree) {
        // A folder that cannot be watched leaves the rest watched; it is tried again later.
        std::vector<QString> folders;
        std::vector<QString> files;
        // The root is watched already, so only its sub-folders start WatchTree; no added list is
        // passed because nothing counts as arrived at start.
        ListFolder(m_root, folders, files);
        for (const QString& folder : folders)
            WatchTree(folder + QLatin1Char('/'), nullptr, errors);
    }
    return QString();
}

int FolderWatch::AddWatch(const QString& relDir, bool* isNew) {
    // IN_DONT_FOLLOW keeps a symbolic link put in place of the folder from being followed; errno
    // is returned directly instead of a descriptor.
    const int wd = CallAddWatch(m_fd.get(), QFile::encodeName(m_root + relDir).constData(),
                                FolderMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0)
        return errno;
    // The kernel hands back the same descriptor for a folder it already watches, for instance
    // one renamed while change records were lost: keep only its current name.
    const auto known = m_relByWd.constFind(wd);
    *isNew = known == m_relByWd.constEnd();
    // Example: descriptor 7 known as "a/" and placed again as "b/": "a/" leaves m_wdByRel, and
    // both maps then pair 7 with "b/".
    if (!*isNew && *known != relDir)
        m_wdByRel.remove(*known);
    m_relByWd.insert(wd, relDir);
    m_wdByRel.insert(relDir, wd);
    return 0;
}

bool FolderWatch::PlaceWatch(const QString& relDir, bool* isNew, std::vector<QString>& errors) {
    const int error = AddWatch(relDir, isNew);
    // ENOENT or ENOTDIR means the folder was removed or replaced by a non-folder between listing
    // and watching.
    if (error == 0 || error == ENOENT || error == ENOTDIR) {
        // Watched, or vanished meanwhile, which is no error.
        m_unwatched.remove(relDir);
        return error == 0;
    }
    const auto known = m_unwatched.constFind(relDir);
    // A failure is reported once per cause: a folder that keeps failing with the same errno stays
    // silent, while a different errno is reported again.
    if (known == m_unwatched.constEnd() || *known != error)
        errors.push_back(WatchErrorText(relDir, error));
    m_unwatched.insert(relDir, error);
    return false;
}

void FolderWatch::WatchTree(const QString& relDir, std::vector<QString>* added,
                            std::vector<QString>& errors) {
    // Depth-first with an explicit stack. A folder that fails is not descended into, so the
    // folders below it are neither watched nor remembered until a retry of that folder walks them;
    // already known folders are still descended.
    std::vector<QString> pending{relDir};
    while (!pending.empty()) {
        const QString rel = pending.back();
        pending.pop_back();
        bool isNew = false;
        if (!PlaceWatch(rel, &isNew, errors))
            continue;
        if (isNew && added)
            added->push_back(rel);
        std::vector<QString> folders;
        std::vector<QString> files;
        ListFolder(m_root + rel, folders, files);
        for (const QString& folder : folders)
            pending.push_back(rel + folder + QLatin1Char('/'));
    }
}

void FolderWatch::ForgetTree(const QString& relDir, bool removeWatches) {
    for (auto it = m_unwatched.begin(); it != m_unwatched.end();)
        it = it.key().startsWith(relDir) ? m_unwatched.erase(it) : std::next(it);
    for (auto it = m_wdByRel.begin(); it != m_wdByRel.end();) {
        // The root key "" is kept, because every key starts with it.
        if (!it.key().startsWith(relDir) || it.key().isEmpty()) {
            ++it;
            continue;
        }
        // Without removeWatches only the bookkeeping is dropped.
        if (removeWatches)
            ::inotify_rm_watch(m_fd.get(), it.value());
        m_relByWd.remove(it.value());
        it = m_wdByRel.erase(it);
    }
}

void FolderWatch::RenameTree(const QString& fromRel, const QString& toRel) {
    std::vector<std::pair<int, QString>> moved;
    // Moved entries are collected first and inserted afterwards, so the hash is not grown while
    // being iterated. Example: "a/" to "x/y/" turns "a/b/" into "x/y/b/" with the same descriptor,
    // and inserting into m_relByWd overwrites the old name.
    for (auto it = m_wdByRel.begin(); it != m_wdByRel.end();) {
        if (!it.key().isEmpty() && it.key().startsWith(fromRel)) {
            moved.emplace_back(it.value(), toRel + it.key().mid(fromRel.size()));
            it = m_wdByRel.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [wd, rel] : moved) {
        m_relByWd.insert(wd, rel);
        m_wdByRel.insert(rel, wd);
    }
    std::vector<std::pair<QString, int>> unwatched;
    for (auto it = m_unwatched.begin(); it != m_unwatched.end();) {
        if (it.key().startsWith(fromRel)) {
            unwatched.emplace_back(toRel + it.key().mid(fromRel.size()), it.value());
            it = m_unwatched.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [rel, error] : unwatched)
        m_unwatched.insert(rel, error);
}

FolderWatch::ReadResult FolderWatch::Read(std::vector<Change>& out) {
    // Aligned so the first record can be read in place as an inotify_event.
    alignas(inotify_event) char buffer[ChangeBufferBytes];
    ssize_t bytes;
    do {
        bytes = ::read(m_fd.get(), buffer, sizeof buffer);
    } while (bytes < 0 && errno == EINTR);
    if (bytes < 0)
        return errno == EAGAIN ? ReadResult::Empty : ReadResult::Failed;
    // A zero-byte read carries no records; it becomes Failed with errno set to EIO, so Failed
    // always leaves errno set.
    if (bytes == 0) {
        errno = EIO;
        return ReadResult::Failed;
    }
    ssize_t offset = 0;
    // Records are a fixed header plus len bytes of zero-padded name; the loop stops at a truncated
    // tail instead of reading past the bytes read.
    while (offset + ssize_t(sizeof(inotify_event)) <= bytes) {
        const auto* record = reinterpret_cast<const inotify_event*>(buffer + offset);
        const ssize_t next = offset + ssize_t(sizeof(inotify_event)) + record->len;
        if (next > bytes)
            break;
        // qstrnlen trims the padding zeros inside len.
        const QString name =
            record->len
                ? QFile::decodeName(QByteArray(record->name, qstrnlen(record->name, record->len)))
                : QString();
        ParseRecord(record->wd, record->mask, record->cookie, name, out);
        offset = next;
    }
    return ReadResult::Records;
}

void FolderWatch::ParseRecord(int wd, uint32_t mask, uint32_t cookie, const QString& name,
                              std::vector<Change>& out) {
    // Overflow records name no folder, so they are handled before any map lookup.
    if (mask & IN_Q_OVERFLOW) {
        out.push_back({Change::Kind::Overflow, {}, {}});
        return;
    }
    if (mask & IN_IGNORED) {
        // The folder is gone (or its watch was dropped by us).
        const auto it = m_relByWd.find(wd);
        if (it != m_relByWd.end()) {
            m_wdByRel.remove(*it);
            m_relByWd.erase(it);
        }
        // m_rootWd becomes -1, so a later IN_MOVE_SELF can no longer match the old descriptor.
        if (wd == m_rootWd) {
            m_rootWd = -1;
            out.push_back({Change::Kind::RootLost, {}, {}});
        }
        return;
    }
    if ((mask & IN_MOVE_SELF) && wd == m_rootWd) {
        out.push_back({Change::Kind::RootLost, {}, {}});
        return;
    }
    const auto folder = m_relByWd.constFind(wd);
    // Records from forgotten descriptors and records about a watched folder itself (empty name)
    // give no path to report.
    if (folder == m_relByWd.constEnd() || name.isEmpty())
        return;
    const QString relPath = *folder + name;
    if (!(mask & IN_ISDIR)) {
        // A file moved away matches none of these bits and produces nothing.
        if (mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO))
            out.push_back({Change::Kind::File, relPath, {}});
        return;
    }
    // Without subtree no folder below the root is watched, so arrivals and moves of folders need
    // no bookkeeping.
    if (!m_subtree)
        return;
    const QString relDir = relPath + QLatin1Char('/');
    if (mask & IN_MOVED_FROM) {
        // Parked under its cookie: a matching IN_MOVED_TO makes it a rename inside the tree,
        // otherwise SettleMoves forgets it.
        m_pendingMoves.insert(cookie, relDir);
        return;
    }
    if (mask & IN_MOVED_TO) {
        const auto from = m_pendingMoves.find(cookie);
        if (from != m_pendingMoves.end()) {
            // Renamed inside the tree: same folders, same files, new names.
            RenameTree(*from, relDir);
            m_pendingMoves.erase(from);
            return;
        }
    }
    // Created folders and folders moved in from outside (no pending cookie) are walked and
    // watched; each error goes out with the top folder as relPath.
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
        std::vector<QString> added;
        std::vector<QString> errors;
        WatchTree(relDir, &added, errors);
        for (const QString& error : errors)
            out.push_back({Change::Kind::WatchError, relDir, error});
        // Only the top folder is reported: its scan covers those below it.
        if (!added.empty())
            out.push_back({Change::Kind::FolderArrived, relDir, {}});
    }
}

void FolderWatch::SettleMoves() {
    // Called once the queue is drained, so an arrival half delivered by a later read has had its
    // chance. Watches are removed explicitly because the moved folders still exist outside the
    // tree.
    for (const QString& relDir : std::as_const(m_pendingMoves))
        ForgetTree(relDir, true);
    m_pendingMoves.clear();
}

void FolderWatch::Walk(
    const std::function<void(const QString& relDir, const QString& name, bool newFolder)>& onFile,
    std::vector<QString>& errors, const QString& fromRel) {
    struct Pending {
        QString rel;
        bool isNew;
    };
    // Depth-first with an explicit stack; newFolder is inherited downward, so every file below a
    // newly watched folder counts as new, while files of the starting folder never do.
    std::vector<Pending> pending{{fromRel, false}};
    while (!pending.empty()) {
        const Pending current = pending.back();
        pending.pop_back();
        std::vector<QString> folders;
        std::vector<QString> files;
        ListFolder(m_root + current.rel, folders, files);
        for (const QString& name : files)
            onFile(current.rel, name, current.isNew);
        if (!m_subtree)
            continue;
        for (const QString& folder : folders) {
            const QString rel = current.rel + folder + QLatin1Char('/');
            bool isNew = false;
            // A sub-folder whose watch fails is neither listed nor descended into; it waits in
            // m_unwatched.
            if (PlaceWatch(rel, &isNew, errors))
                pending.push_back({rel, current.isNew || isNew});
        }
    }
}

std::vector<QString> FolderWatch::RetryUnwatched(std::vector<QString>& errors) {
    std::vector<QString> watched;
    // A copy of the keys, because WatchTree removes entries as it watches folders or finds them
    // gone. Example: with "a/" and "a/b/" both unwatched, trying "a/" first also watches "a/b/",
    // so the later turn for "a/b/" is skipped.
    const QStringList folders = m_unwatched.keys();
    for (const QString& rel : folders) {
        if (!m_unwatched.contains(rel)) // watched meanwhile, below a folder tried before it
            continue;
        std::vector<QString> added;
        WatchTree(rel, &added, errors);
        // Answered when any folder of its subtree became newly watched.
        if (!added.empty())
            watched.push_back(rel);
    }
    return watched;
}
