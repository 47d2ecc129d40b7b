/*
 * Unit tests for the utility layer: path and text helpers, size text, the name/value pair list,
 * folder listing, filtering of dropped URLs, the desktop dispatch helpers, starting a program with
 * an argument list, and the owning file-descriptor wrapper. The ShellFixture installs a
 * RecordingShell in place of the desktop, so each helper's request becomes one text line, and the
 * test compares these lines in order. File-system tests build their trees inside a QTemporaryDir.
 * main creates a QCoreApplication before gtest runs, so applicationDirPath has an application
 * object to answer from.
 */
#include "util/ShellServices.h"
#include "util/StringValues.h"
#include "util/UniqueFd.h"
#include "util/Utility.h"
#include "util/myutility.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Creates an empty file and makes any missing parent folders first. A failing ASSERT_TRUE here
// returns only from this helper, not from the calling test.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Records what the helpers asked of the desktop.
class RecordingShell : public ShellServices {
public:
    // Logs the title, the root and the start folder as they arrived. When no answer is set it
    // returns false and leaves folder unchanged, which acts as a cancel.
    bool BrowseForFolder(const QString& title, const QString& root, QString& folder) override {
        calls << QStringLiteral("browse|%1|%2|%3").arg(title, root, folder);
        if (answer.isEmpty())
            return false;
        folder = answer;
        return true;
    }
    bool OpenDocument(const QString& path) override {
        calls << QStringLiteral("open|") + path;
        return true;
    }
    bool ShowInFileManager(const QString& filePath) override {
        calls << QStringLiteral("show|") + filePath;
        return true;
    }
    // The icon is logged as its integer value, so the dispatch test compares the number its flag
    // mapped to.
    void ShowMessage(const QString& caption, const QString& text, MessageIcon icon) override {
        calls << QStringLiteral("message|%1|%2|%3").arg(caption, text).arg(int(icon));
    }
    bool AskYesNo(const QString& caption, const QString& text) override {
        calls << QStringLiteral("ask|%1|%2").arg(caption, text);
        return yes;
    }

    // The requests in the order they were made. An empty answer makes BrowseForFolder cancel, and
    // yes is what AskYesNo returns.
    QStringList calls;
    QString answer;
    bool yes = false;
};

class ShellFixture : public ::testing::Test {
protected:
    // The recorder is removed in TearDown, so no later test reaches this fixture's member after it
    // is destroyed.
    void SetUp() override { InstallShellServices(&shell); }
    void TearDown() override { InstallShellServices(nullptr); }
    RecordingShell shell;
};

} // namespace

TEST(PathHelpers, TextCases) {
    struct Case {
        const char* function;
        QString a;
        QString b;
        QString expected;
    } cases[] = {
        {"IncludeBackslash", "", "", ""},
        {"IncludeBackslash", "/", "", "/"},
        {"IncludeBackslash", "/home/x/", "", "/home/x/"},
        {"IncludeBackslash", "/home/x", "", "/home/x/"},
        {"BaseName", "/data/v1.0/clip", "", "clip"},
        {"BaseName", "/data/a.b.avi", "", "a.b"},
        {"BaseName", "clip.avi", "", "clip"},
        {"NormalizedLower", " \tAbC.AVI\r\n", "", "abc.avi"},
        {"NormalizedLower", QStringLiteral("ÄB"), "", QStringLiteral("Äb")},
        {"RelativeToFolder", "/In/Sub/Clip.avi", "/in", "Sub/Clip.avi"},
        {"RelativeToFolder", "/In/Sub/Clip.avi", "/IN/", "Sub/Clip.avi"},
        {"RelativeToFolder", "/In/clip.avi", "/in", "clip.avi"},
        {"RelativeToFolder", "/other/sub/clip.avi", "/in", "clip.avi"},
        {"RelativeToFolder", "/inbox/clip.avi", "/in", "clip.avi"},
    };
    // Any function name that is not matched above goes to RelativeToFolder. The table expects the
    // folder to match ignoring letter case and a trailing slash ("/IN/" still gives
    // "Sub/Clip.avi"). A path outside the folder, including "/inbox/…" which only starts with
    // "/in", yields just the file name.
    for (const Case& c : cases) {
        const QString f = QString::fromLatin1(c.function);
        QString got;
        if (f == QLatin1String("IncludeBackslash"))
            got = IncludeBackslash(c.a);
        else if (f == QLatin1String("BaseName"))
            got = BaseName(c.a);
        else if (f == QLatin1String("NormalizedLower"))
            got = NormalizedLower(c.a);
        else
            got = RelativeToFolder(c.a, c.b);
        EXPECT_EQ(got, c.expected)
            << c.function << "(" << c.a.toStdString() << ", " << c.b.toStdString() << ")";
    }
}

// The expectations show whole KiB plus one: 1023 → 0 + 1 = 1, 1024 → 2, and 1024*1024-1 → 1023 + 1
// = 1,024. 5 GiB is 5,242,880 KiB, plus one gives 5,242,881, grouped by the default locale's
// separator.
TEST(PathHelpers, SizeTextAddsOneKibAndGroupsByLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SizeText(0), "1 KB");
    EXPECT_EQ(SizeText(1000), "1 KB");
    EXPECT_EQ(SizeText(1023), "1 KB");
    EXPECT_EQ(SizeText(1024), "2 KB");
    EXPECT_EQ(SizeText(1024 * 1024 - 1), "1,024 KB");
    EXPECT_EQ(SizeText(qint64(5) * 1024 * 1024 * 1024), "5,242,881 KB");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeText(1024 * 1024 - 1), "1.024 KB");
    // Restores the default locale, so later tests do not format with German separators.
    QLocale::setDefault(saved);
}

TEST(PathHelpers, ModuleFolderFileIsBesideTheExecutable) {
    // A file found nowhere answers the path beside the program (the lookup order is tested on
    // relocated copies of a program in tests/install).
    EXPECT_EQ(ModuleFolderFile(QStringLiteral("RvNoSuchDataFile.lng")),
              QCoreApplication::applicationDirPath() + QStringLiteral("/RvNoSuchDataFile.lng"));
    // ModuleFileName must name the running test binary, so it is executable.
    EXPECT_TRUE(QFileInfo(ModuleFileName()).isExecutable());
}

TEST(StringValues, BoundsSafeAccess) {
    TStringValues v;
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.GetName(0), "");
    v.Add(QStringLiteral("/in/a.avi"), QString());
    v.Add(QStringLiteral("/in/b.avi"), QStringLiteral("1"));
    EXPECT_EQ(v.Count(), 2);
    EXPECT_EQ(v.GetName(1), "/in/b.avi");
    EXPECT_EQ(v.GetValue(1), "1");
    v.SetValue(0, QStringLiteral("2"));
    EXPECT_EQ(v.GetValue(0), "2");
    EXPECT_EQ(v.GetName(0), "/in/a.avi");
    // Checks below zero, one past the last pair and far beyond. Reads give empty text and SetValue
    // neither writes nor adds a pair, so Count stays 2.
    for (int bad : {-1, 2, 1000}) {
        EXPECT_EQ(v.GetName(bad), "") << bad;
        EXPECT_EQ(v.GetValue(bad), "") << bad;
        v.SetValue(bad, QStringLiteral("x")); // ignored
    }
    EXPECT_EQ(v.Count(), 2);
    v.Clear();
    EXPECT_EQ(v.Count(), 0);
    EXPECT_EQ(v.GetValue(0), "");
}

TEST(ListFiles, MaskOrderAndRecursion) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    Touch(root + "/a.AVI");
    Touch(root + "/b.txt");
    Touch(root + "/.hidden.avi");
    Touch(root + "/sub/c.avi");
    Touch(root + "/sub/deeper/d.Avi");
    QFile::link(root + "/sub", root + "/loop"); // a link to a folder is not entered

    // ListFiles appends and does not clear, so "kept" must survive. The flat "*.*" listing
    // includes the hidden file and b.txt but no folders.
    QStringList flat{"kept"};
    ListFiles(root, flat, QStringLiteral("*.*"), false);
    flat.sort();
    EXPECT_EQ(flat, (QStringList{root + "/.hidden.avi", root + "/a.AVI", root + "/b.txt", "kept"}));

    QStringList avi;
    // With a trailing slash on the root and "*.avi" matching ignoring case, there are exactly four
    // hits. The loop link is not entered, so c.avi is not counted twice.
    ListFiles(root + "/", avi, QStringLiteral("*.avi"), true);
    ASSERT_EQ(avi.size(), 4) << avi.join(", ").toStdString();
    // The folder's own files come before anything in its sub-folders.
    QStringList top = avi.mid(0, 2);
    top.sort();
    EXPECT_EQ(top, (QStringList{root + "/.hidden.avi", root + "/a.AVI"}));
    EXPECT_EQ(avi.mid(2), (QStringList{root + "/sub/c.avi", root + "/sub/deeper/d.Avi"}));

    // A missing folder and an empty path both add nothing.
    QStringList none;
    ListFiles(root + "/missing", none, QStringLiteral("*.*"), true);
    ListFiles(QString(), none, QStringLiteral("*.*"), true);
    EXPECT_TRUE(none.isEmpty());
}

TEST(DroppedFiles, ExistingFilesWithAcceptedExtension) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    for (const char* name : {"a.avi", "b.AV", "c.", "d", "e.mp4", "f.avix"})
        Touch(d + "/" + name);
    QDir().mkpath(d + "/folder.avi");
    const QList<QUrl> urls{
        QUrl::fromLocalFile(d + "/a.avi"),
        QUrl::fromLocalFile(d + "/b.AV"),
        QUrl::fromLocalFile(d + "/c."),
        QUrl::fromLocalFile(d + "/d"),
        QUrl::fromLocalFile(d + "/e.mp4"),
        QUrl::fromLocalFile(d + "/f.avix"),
        QUrl::fromLocalFile(d + "/folder.avi"),
        QUrl::fromLocalFile(d + "/gone.avi"),
        QUrl(QStringLiteral("https://example.invalid/x.avi")),
    };
    // Unlike ListFiles, the list is replaced, so "stale" must disappear.
    QStringList list{"stale"};
    // The filter accepts b.AV and c. but rejects d, e.mp4 and f.avix, so an extension passes when
    // it is, ignoring case, a start of the filter. The folder named .avi, the missing file and the
    // non-local URL are dropped.
    DroppedFiles(list, urls, QStringLiteral(".avi"));
    EXPECT_EQ(list, (QStringList{d + "/a.avi", d + "/b.AV", d + "/c."}));
    // An empty filter accepts all six existing files but still drops the folder, the missing file
    // and the web URL.
    DroppedFiles(list, urls, QString());
    EXPECT_EQ(list.size(), 6);
}

// A start folder that does not exist reaches the shell as empty. The cancelled browse then returns
// false and clears folder.
TEST_F(ShellFixture, BrowseForFolderForgetsAMissingStartFolder) {
    QTemporaryDir tmp;
    QString folder = tmp.path() + "/missing";
    EXPECT_FALSE(BrowseForFolder(QStringLiteral("Pick"), QString(), folder));
    EXPECT_EQ(folder, "");
    // An existing start folder is passed through together with the root, and the chosen answer
    // replaces it.
    folder = tmp.path();
    shell.answer = QStringLiteral("/chosen");
    EXPECT_TRUE(BrowseForFolder(QStringLiteral("Pick"), QStringLiteral("/root"), folder));
    EXPECT_EQ(folder, "/chosen");
    EXPECT_EQ(shell.calls, (QStringList{"browse|Pick||", "browse|Pick|/root|" + tmp.path()}));
}

// Expected dispatch: an existing file is shown selected. A missing file and a folder open the
// folder itself. A message without MB_YesNo returns true, while a yes/no question returns
// shell.yes. Both use the same fixed caption.
TEST_F(ShellFixture, FileManagerAndMessageDispatch) {
    QTemporaryDir tmp;
    Touch(tmp.path() + "/out.mpeg");
    EXPECT_TRUE(ShowFileInFileManager(tmp.path() + "/out.mpeg"));
    EXPECT_TRUE(ShowFileInFileManager(tmp.path() + "/gone.mpeg"));
    EXPECT_TRUE(ShowFileInFileManager(tmp.path()));
    EXPECT_TRUE(OpenDocument(tmp.path() + "/out.mpeg"));
    EXPECT_TRUE(ShowMessageBox(QStringLiteral("careful"), MB_IconWarning));
    EXPECT_FALSE(ShowMessageBox(QStringLiteral("sure?"), MB_IconInformation | MB_YesNo));
    shell.yes = true;
    EXPECT_TRUE(ShowMessageBox(QStringLiteral("sure?"), MB_IconInformation | MB_YesNo));
    EXPECT_EQ(shell.calls, (QStringList{
                               "show|" + tmp.path() + "/out.mpeg",
                               "open|" + tmp.path(),
                               "open|" + tmp.path(),
                               "open|" + tmp.path() + "/out.mpeg",
                               "message|Quenza free Reelvane|careful|1",
                               "ask|Quenza free Reelvane|sure?",
                               "ask|Quenza free Reelvane|sure?",
                           }));
}

TEST(ShellOpen, RunsAnExecutableWithAnArgumentListNeverAShellLine) {
    QTemporaryDir tmp;
    // A file name a shell would expand or split; passed as one argument it stays literal.
    const QString target = tmp.path() + "/a b;$(echo x).txt";
    // touch receives the odd name as one argument, so no shell expands or splits it.
    ASSERT_TRUE(ShellOpen(QStringLiteral("/usr/bin/touch"), {target}));
    // ShellOpen may return before the program has run, so the test polls for up to five seconds.
    QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(target) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFileInfo::exists(target));
    // Exactly one file shows that the name was neither split into several files nor expanded.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files).size(), 1);

    Touch(tmp.path() + "/plain.txt");
    // A plain file that is not executable is refused.
    EXPECT_FALSE(ShellOpen(tmp.path() + "/plain.txt", {QStringLiteral("x")}));
    // Without a desktop installed nothing is opened, and that is reported.
    EXPECT_FALSE(OpenDocument(tmp.path() + "/plain.txt"));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST(UniqueFd, ClosesOnceWhereverItMoved) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // fcntl with F_GETFD fails with -1 on a descriptor that is not open.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    ::close(ends[1]);
    {
        UniqueFd first(ends[0]);
        UniqueFd second;
        {
            // Move construction empties the source, and the following move assignment passes the
            // descriptor on again.
            UniqueFd moved(std::move(first));
            EXPECT_FALSE(first);
            second = std::move(moved);
        } // the moved-from owner closes nothing
        EXPECT_TRUE(isOpen(ends[0]));
        EXPECT_EQ(second.get(), ends[0]);
    }
    // The descriptor is closed when second leaves its scope, not when the earlier owners did.
    EXPECT_FALSE(isOpen(ends[0]));

    // Resetting closes the old descriptor; release hands it over unclosed.
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd owner(ends[0]);
    // reset closes ends[0] and takes over ends[1].
    owner.reset(ends[1]);
    EXPECT_FALSE(isOpen(ends[0]));
    // release returns ends[1] still open and leaves owner empty, so the test must close it itself.
    const int mine = owner.release();
    EXPECT_FALSE(owner);
    EXPECT_TRUE(isOpen(mine));
    ::close(mine);
}
