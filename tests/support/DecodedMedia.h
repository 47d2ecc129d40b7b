#pragma once
// Decoded pictures and sound of a media file, through ffmpeg, for tests that compare what two
// outputs show or sound like rather than how their bytes are laid out. QtCore only.

#include <QByteArray>
#include <QString>

#include <vector>

namespace testsupport {

struct DecodedVideo {
    bool ok = false;
    QString error;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    std::vector<QByteArray> frames; ///< one packed picture per frame
};

/// The first video stream's pictures in `pixelFormat` ("gray" for luma alone, "rgb24").
DecodedVideo DecodeVideo(const QString& path, const char* pixelFormat = "gray");

/// The mean of a luma picture's bytes (0..255).
double MeanLevel(const QByteArray& frame);

/// The first audio stream as 16-bit little-endian samples at its own rate and channels; empty
/// when it does not decode.
QByteArray DecodeAudio(const QString& path);

} // namespace testsupport
