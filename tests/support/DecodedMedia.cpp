/*
 * Decodes media files through ffmpeg into raw pictures or 16-bit sound for tests. DecodeVideo
 * first probes the file with ProbeMedia to learn its frame size, then has ffmpeg write packed
 * frames in the requested pixel format to standard output, and cuts that stream into whole frames.
 * RunFfmpeg is the shared runner that keeps reading the tool's output until it exits.
 */
#include "tests/support/DecodedMedia.h"

#include "tests/support/TestMedia.h"

#include <QProcess>

namespace testsupport {

namespace {

bool RunFfmpeg(const QStringList& args, QByteArray& out, QString& error) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("ffmpeg did not start");
        return false;
    }
    // Closing standard input means ffmpeg never waits on it for data.
    process.closeWriteChannel();
    // Read as it comes: the pipe would fill up and stall the tool otherwise.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(60000);
        out += process.readAllStandardOutput();
    }
    // Collects whatever arrived between the last read and the process exit.
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace

DecodedVideo DecodeVideo(const QString& path, const char* pixelFormat) {
    DecodedVideo v;
    const MediaInfo info = ProbeMedia(path);
    if (!info.ok || !info.hasVideo || info.width <= 0 || info.height <= 0) {
        v.error = info.ok ? QStringLiteral("no video stream") : info.error;
        return v;
    }
    v.width = info.width;
    v.height = info.height;
    // Only rgb24 counts as 3 bytes per pixel; any other format is taken as 1, as gray is.
    v.bytesPerPixel = qstrcmp(pixelFormat, "rgb24") == 0 ? 3 : 1;
    QByteArray raw;
    if (!RunFfmpeg({"-v", "error", "-i", path, "-map", "0:v:0", "-f", "rawvideo", "-pix_fmt",
                    QString::fromLatin1(pixelFormat), "-"},
                   raw, v.error))
        return v;
    // At 160x120 in gray a frame is 19200 bytes; a trailing partial frame fails the loop test and
    // is dropped.
    const qsizetype frameBytes = qsizetype(v.width) * v.height * v.bytesPerPixel;
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes)
        v.frames.push_back(raw.mid(at, frameBytes));
    v.ok = !v.frames.empty();
    if (!v.ok)
        v.error = QStringLiteral("no picture decoded");
    return v;
}

double MeanLevel(const QByteArray& frame) {
    if (frame.isEmpty())
        return 0.0;
    double sum = 0.0;
    for (char c : frame)
        sum += quint8(c);
    return sum / frame.size();
}

QByteArray DecodeAudio(const QString& path) {
    QByteArray raw;
    QString error;
    // The error text is discarded; failure shows only as an empty array.
    if (!RunFfmpeg({"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"}, raw, error))
        return {};
    return raw;
}

} // namespace testsupport
