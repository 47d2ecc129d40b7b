// reelvane-cli: converts AVI files with the program's settings and presets, without a window,
// or watches a folder tree and converts what is written into it.

#include "cli/CliConverter.h"
#include "cli/CliWatcher.h"
#include "editor/core/Presets.h"
#include "settings/RegistryStore.h"
#include "settings/ScaleSettings.h"
#include "settings/cdSettings.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Atomic because the signal handler writes it and the main-thread timer reads it.
std::atomic<bool> g_interrupted{false};

void OnSignal(int) {
    // The handler does nothing but this store; all real work happens on the main thread.
    g_interrupted.store(true);
}

// The position in this table is the format index used by SetPageIndex and PresetRowCaptions; the
// loops to 6 and qBound(0, …, 5) rely on these six entries.
const char* const kFormats[] = {"mpeg", "mp4", "wmv", "flv", "mov", "mp3"};

// Case-insensitive, so "MP4" gives 1; an unknown name gives -1.
int FormatIndex(const QString& name) {
    for (int i = 0; i < 6; ++i)
        if (name.compare(QLatin1String(kFormats[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const char kUsage[] =
    "Usage:\n"
    "  reelvane-cli convert [-f FORMAT] [-p ROW] [-o DIR] [-j N] [--json] [--] FILE...\n"
    "  reelvane-cli watch --input DIR --output DIR --log DIR [--subdirs] [-f FORMAT] [-p ROW]\n"
    "                     [-j N] [--catch-up] [--shared] [--json]\n"
    "  reelvane-cli presets [-f FORMAT]\n"
    "  reelvane-cli --help | --version\n"
    "\n"
    "Commands:\n"
    "  convert  converts the files one after another with the program's stored settings\n"
    "  watch    the hot-directory mode until SIGINT or SIGTERM: every .avi file written into\n"
    "           the input folder is converted, once complete, into the same sub-folder of the\n"
    "           output folder, and logged in the daily file yy-mm-dd.log of the log folder\n"
    "  presets  lists the preset rows with their numbers, for one format or all\n"
    "\n"
    "Options:\n"
    "  -f, --format FORMAT  the target format of this run: mpeg, mp4, wmv, flv, mov or mp3\n"
    "                       (default: the stored one)\n"
    "  -p, --preset ROW     applies preset ROW of that format (see 'presets'); without it the\n"
    "                       stored values, custom ones included, are used\n"
    "  -o, --output DIR     the output folder (convert: default the stored output folder;\n"
    "                       watch: created when missing)\n"
    "      --input DIR      watch: the folder to watch\n"
    "      --log DIR        watch: the folder of the daily log files (created when missing)\n"
    "      --subdirs        watch: the input folder's sub-folders too\n"
    "  -j, --jobs N         up to N conversions at once, one engine each (default: the stored\n"
    "                       number, 1 unless set); the log lines of a file stay together\n"
    "      --catch-up       watch: at the start, also converts every file whose output is\n"
    "                       missing or older than the file (what arrived while not watching)\n"
    "      --shared         watch: other watchers, here or on other machines, share these\n"
    "                       folders: each file is claimed by a file <output>.claim first, a\n"
    "                       file claimed elsewhere is left to its claimant unless that one\n"
    "                       dies, and a file whose output is already newer is not converted\n"
    "      --json           one JSON object per file on standard output (input, output,\n"
    "                       result, error, seconds); convert's log lines go to standard error\n"
    "  -h, --help           shows this text\n"
    "      --version        shows the program's version\n"
    "  --                   ends the options: every later argument is a file\n"
    "\n"
    "Log lines go to standard output, a progress figure to standard error when it is a\n"
    "terminal (convert). Settings changed by options are not saved.\n"
    "\n"
    "Exit status: 0 every file converted, 1 a file failed, 2 usage error or folders watch\n"
    "cannot use, 130 interrupted (SIGINT or SIGTERM stop the running conversion; no partial\n"
    "file is left).\n";

/// A usage error: one line naming the problem on standard error, and exit status 2.
int UsageError(QString problem) {
    // For example, "Unknown option 'x'." becomes "Unknown option 'x'" before "; see" is appended.
    if (problem.endsWith(QLatin1Char('.'))) // the parser's own texts end in a full stop
        problem.chop(1);
    std::fprintf(stderr, "reelvane-cli: %s; see 'reelvane-cli --help'\n",
                 problem.toLocal8Bit().constData());
    return 2;
}

/// The program's stored settings, as this run reads them. The one place where the command line
/// touches the settings store.
/// Read but never written back: a first run finds no key and keeps the defaults (loading would
/// create the key and write the store).
void LoadStoredSettings(TcdSettings& settings, TScaleSettings& scale) {
    // If the store cannot be loaded, both settings objects keep their defaults.
    settings.SetAutoLoad(false);
    RegistryStore store;
    if (!store.Load())
        return;
    // The stored values are read only when the key exists, so a first run keeps the defaults.
    if (store.HasKey(TcdSettings::DefaultRegistryKey())) {
        settings.SetRegistryKey(TcdSettings::DefaultRegistryKey());
        settings.LoadFromRegistry();
    }
    scale.LoadStored();
}

/// The options of every command; each command says which of them it takes.
struct Options {
    QCommandLineOption help{{"h", "help"}, "Shows the usage."};
    QCommandLineOption version{"version", "Shows the version."};
    QCommandLineOption format{{"f", "format"}, "Target format.", "FORMAT"};
    QCommandLineOption preset{{"p", "preset"}, "Preset row.", "ROW"};
    QCommandLineOption output{{"o", "output"}, "Output folder.", "DIR"};
    QCommandLineOption json{"json", "JSON lines."};
    QCommandLineOption input{"input", "Watched folder.", "DIR"};
    QCommandLineOption log{"log", "Log folder.", "DIR"};
    QCommandLineOption subdirs{"subdirs", "Sub-folders too."};
    QCommandLineOption jobs{{"j", "jobs"}, "Conversions at once.", "N"};
    QCommandLineOption catchUp{"catch-up", "Converts what arrived while not watching."};
    QCommandLineOption shared{"shared", "Claims for watchers sharing the folders."};
};

/// The first option of @p offered that is set but not in @p taken, as it was written ("--json").
QString UnexpectedOption(const QCommandLineParser& parser,
                         const QList<const QCommandLineOption*>& offered,
                         const QList<const QCommandLineOption*>& taken) {
    // The order of @p offered decides which stray option is named. names().last() is the long name
    // for two-name options, so {"j", "jobs"} reports "--jobs".
    for (const QCommandLineOption* option : offered) {
        if (taken.contains(option) || !parser.isSet(*option))
            continue;
        const QString name = option->names().last();
        return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(REELVANE_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    Options o;
    QCommandLineParser parser;
    // A single dash followed by several letters is read as several short options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // Options may follow files, so "convert a.avi -o out" still sets the output folder.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.addOptions({o.help, o.version, o.format, o.preset, o.output, o.json, o.input, o.log,
                       o.subdirs, o.jobs, o.catchUp, o.shared});
    // parse returns false instead of exiting, so parser errors get this program's one-line form
    // and status 2.
    if (!parser.parse(app.arguments()))
        return UsageError(parser.errorText());
    if (parser.isSet(o.help)) {
        out << kUsage;
        return 0;
    }
    if (parser.isSet(o.version)) {
        out << "reelvane-cli " << QCoreApplication::applicationVersion() << "\n";
        return 0;
    }
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    // The first positional argument is the command; the remaining ones are files.
    const QString command = positional.takeFirst();
    // help and version are left out because they are handled before any command is checked.
    const QList<const QCommandLineOption*> all{&o.format,  &o.preset, &o.output,  &o.json,
                                               &o.input,   &o.log,    &o.subdirs, &o.jobs,
                                               &o.catchUp, &o.shared};

    // -2 means "not given", kept apart from FormatIndex's -1 for an unknown name; later code tests
    // only format >= 0.
    int format = -2; // not given
    if (parser.isSet(o.format) && (format = FormatIndex(parser.value(o.format))) < 0)
        return UsageError(QStringLiteral("--format takes one of mpeg, mp4, wmv, flv, mov, mp3"));
    int preset = -1;
    if (parser.isSet(o.preset)) {
        bool ok = false;
        // Text such as "two" fails toInt and a negative row is refused; whether the row exists is
        // checked only when the preset is applied.
        preset = parser.value(o.preset).toInt(&ok);
        if (!ok || preset < 0)
            return UsageError(
                QStringLiteral("--preset takes a row number (see 'reelvane-cli presets')"));
    }
    int jobs = 0; // not given
    if (parser.isSet(o.jobs)) {
        bool ok = false;
        jobs = parser.value(o.jobs).toInt(&ok);
        // Example: if MaxParallelJobs is 4, then "-j 5" and "-j 0" both end with status 2.
        if (!ok || jobs < 1 || jobs > TScaleSettings::MaxParallelJobs)
            return UsageError(QStringLiteral("--jobs takes a number from 1 to %1")
                                  .arg(TScaleSettings::MaxParallelJobs));
    }
    QString outputFolder = parser.value(o.output);
    // An explicitly empty value, as in --output="", is a usage error, not a request for the
    // default.
    for (const QCommandLineOption* folder : {&o.output, &o.input, &o.log})
        if (parser.isSet(*folder) && parser.value(*folder).isEmpty())
            return UsageError(QStringLiteral("--%1 takes a folder").arg(folder->names().last()));

    // presets is handled before the watch and convert checks, so it needs no folders and reads no
    // stored settings.
    if (command == QLatin1String("presets")) {
        if (const QString extra = UnexpectedOption(parser, all, {&o.format}); !extra.isEmpty())
            return UsageError(QStringLiteral("presets takes only --format, not %1").arg(extra));
        if (!positional.isEmpty())
            return UsageError(QStringLiteral("presets takes no files"));
        // When no format was given (format is -2), all six formats are listed.
        for (int f = 0; f < 6; ++f) {
            if (format >= 0 && f != format)
                continue;
            out << kFormats[f] << ":\n";
            const QStringList rows = PresetRowCaptions(f);
            for (int r = 0; r < rows.size(); ++r)
                out << "  " << r << "  " << rows[r] << "\n";
        }
        return 0;
    }
    const bool watch = command == QLatin1String("watch");
    if (!watch && command != QLatin1String("convert"))
        return UsageError(QStringLiteral("unknown command %1").arg(command));
    if (watch) {
        if (!positional.isEmpty())
            return UsageError(QStringLiteral("watch takes no files"));
        for (const QCommandLineOption* folder : {&o.input, &o.output, &o.log})
            if (!parser.isSet(*folder))
                return UsageError(
                    QStringLiteral("watch needs --%1 DIR").arg(folder->names().last()));
    } else {
        // watch accepts every option, but convert takes only these five; the first other one set
        // is named, e.g. "convert --subdirs" gives "--subdirs is an option of watch".
        if (const QString extra =
                UnexpectedOption(parser, all, {&o.format, &o.preset, &o.output, &o.json, &o.jobs});
            !extra.isEmpty())
            return UsageError(QStringLiteral("%1 is an option of watch").arg(extra));
        if (positional.isEmpty())
            return UsageError(QStringLiteral("convert needs at least one file"));
    }

    // Settings are read only after every argument check, so a usage error never touches the store.
    TcdSettings settings;
    TScaleSettings scale;
    LoadStoredSettings(settings, scale);
    // Command-line values change only the in-memory settings; nothing here writes them back.
    if (jobs > 0)
        scale.SetParallelJobs(jobs);
    if (parser.isSet(o.catchUp))
        scale.SetHotCatchUp(true);
    if (parser.isSet(o.shared))
        scale.SetHotShared(true);
    // The format is set before the preset is applied, so the row number refers to the chosen
    // format, or to the stored one without -f.
    if (format >= 0)
        settings.SetPageIndex(format);
    // qBound keeps the kFormats index inside the table even if the stored page index is out of
    // range.
    if (preset >= 0 && !ApplyPresetToSettings(settings.PageIndex(), preset, settings))
        return UsageError(
            QStringLiteral("format %1 has no preset row %2 (the last row is the custom profile)")
                .arg(QLatin1String(kFormats[qBound(0, settings.PageIndex(), 5)]))
                .arg(preset));
    const bool json = parser.isSet(o.json);
    // A signal only sets a flag; this timer acts on it on the main thread.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Every 100 ms the timer checks the flag. It fires inside the local event loops that Watch and
    // ConvertAll run, so a signal leads to a stop about a tenth of a second later.
    QTimer interrupt;
    interrupt.setInterval(100);
    interrupt.start();

    if (watch) {
        HotDirOptions options;
        options.catchUp = scale.HotCatchUp();
        options.shared = scale.HotShared();
        // Under --json the JSON and the log would share standard output, but CliWatcher drops log
        // lines when json is set.
        CliWatcher watcher(settings, out, err, json ? &out : nullptr, scale.EffectiveParallelJobs(),
                           options);
        // The Stopped check makes RequestStop run only once, even though the flag stays set.
        QObject::connect(&interrupt, &QTimer::timeout, &app, [&] {
            if (g_interrupted.load() && !watcher.Stopped())
                watcher.RequestStop();
        });
        // The order is input, output, log, then whether sub-folders are watched.
        const HotDirFolders folders{parser.value(o.input), parser.value(o.output),
                                    parser.value(o.log), parser.isSet(o.subdirs)};
        const int status = watcher.Watch(folders);
        out.flush();
        err.flush();
        return status;
    }

    // Without -o the stored save path is used; either way the folder is made absolute against the
    // current directory.
    if (outputFolder.isEmpty())
        outputFolder = settings.SavePath();
    outputFolder = QDir(outputFolder).absolutePath();
    QStringList absolute;
    // The files are resolved against the current directory now, before any conversion starts.
    for (const QString& f : std::as_const(positional))
        absolute << QFileInfo(f).absoluteFilePath();

    // With --json standard output carries the JSON lines alone; the log goes to standard error.
    CliConverter converter(settings, json ? err : out, err, isatty(STDERR_FILENO) == 1,
                           json ? &out : nullptr, scale.EffectiveParallelJobs());
    QObject::connect(&interrupt, &QTimer::timeout, &app, [&] {
        if (g_interrupted.load() && !converter.Stopped())
            converter.RequestStop();
    });
    const int failed = converter.ConvertAll(absolute, outputFolder);
    out.flush();
    err.flush();
    // An interrupted run answers 130 even if every file it reached was converted.
    if (converter.Stopped())
        return 130;
    return failed == 0 ? 0 : 1;
}
