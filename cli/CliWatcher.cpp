/*
 * Runs the hot-directory mode without a window: Watch builds at least one engine per allowed
 * parallel job, hands them to a HotDirQueue with the given options, wires the queue's log,
 * decision and problem signals to the text streams, then spins a local event loop. RequestStop and
 * Watch share queue_ and loop_, which point at Watch's own locals only while that loop may run.
 * stopped_ also records a stop that arrives before the loop starts.
 */
#include "cli/CliWatcher.h"

#include "app/batch/VideoEditEngine.h"
#include "cli/JobReport.h"
#include "engine/KXVideoEdit.h"

#include <QEventLoop>

#include <algorithm>
#include <memory>
#include <vector>

CliWatcher::CliWatcher(TcdSettings& settings, QTextStream& log, QTextStream& errors,
                       QTextStream* json, int jobs, const HotDirOptions& options)
    : settings_(settings)
    , log_(log)
    , errors_(errors)
    , json_(json)
    , jobs_(std::max(1, jobs))
    , options_(options) {}

// The flag is set first so that a Watch which has not reached its loop yet skips exec.
void CliWatcher::RequestStop() {
    stopped_ = true;
    if (queue_)
        queue_->StopWatching();
    if (loop_)
        loop_->quit();
}

int CliWatcher::Watch(const HotDirFolders& folders) {
    // The engines are declared before the queue, so the queue, which is handed references to them,
    // is destroyed first.
    std::vector<std::unique_ptr<VideoEditEngine>> engines;
    for (int i = 0; i < jobs_; ++i) {
        engines.push_back(std::make_unique<VideoEditEngine>(&settings_));
        // Nobody sees a preview here: no pictures are made for one.
        engines.back()->Edit().setVideo_Renderer(kx::VR_NONE);
    }
    HotDirQueue queue(*engines.front(), &settings_);
    for (std::size_t i = 1; i < engines.size(); ++i)
        queue.AddEngine(*engines[i]);
    queue.SetOptions(options_);
    // Nobody waits for a window here: the next job as soon as the engine is free.
    queue.SetTickInterval(50);
    JobClock clock(queue);
    // With json_ set, only the JSON lines are written to the streams and log lines are dropped
    // here.
    QObject::connect(&queue, &HotDirQueue::logLine, &queue, [this](const QString& line) {
        if (!json_)
            log_ << line << Qt::endl;
    });
    QObject::connect(&queue, &ConversionQueue::jobDecided, &queue, [&](int index) {
        if (json_)
            *json_ << JobJsonLine(queue.Job(index), clock.SecondsOf(index)) << Qt::endl;
    });
    QObject::connect(&queue, &HotDirQueue::problem, &queue, [this](const QString& text) {
        errors_ << "reelvane-cli: " << text << Qt::endl;
    });

    // If the check fails, the reason goes to errors_ and the answer is 2.
    const HotDirCheck check = queue.StartWatching(folders, true);
    if (!check.Ok()) {
        errors_ << "reelvane-cli: " << check.text << Qt::endl;
        return 2;
    }
    // The start-up line reports the folders as the queue holds them, not as they were passed in.
    const HotDirFolders& used = queue.Folders();
    errors_ << "reelvane-cli: watching " << used.input
            << (used.subFolders ? " with its sub-folders" : "") << ", converting into "
            << used.output << ", log in " << used.log;
    if (jobs_ > 1)
        errors_ << ", " << jobs_ << " conversions at once";
    if (options_.catchUp)
        errors_ << ", catching up";
    if (options_.shared)
        errors_ << ", sharing the folders (claims)";
    errors_ << Qt::endl;
    QEventLoop loop;
    queue_ = &queue;
    loop_ = &loop;
    // A stop requested before loop_ was set shows only in stopped_, so exec is skipped then.
    if (!stopped_)
        loop.exec();
    // This also covers a stop that came before queue_ was set, when RequestStop could not reach
    // the queue.
    queue.StopWatching();
    queue_ = nullptr;
    loop_ = nullptr;
    // The engines' destructors wait for the stopped runs to end: no partial file is left.
    return 130;
}
