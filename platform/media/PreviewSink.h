#pragma once
// The preview screen's sink: the end of the video branch that is shown in the engine panel.
// It hands the latest picture to its owner, who paints it; it never holds a conversion back.
//
// Two ways of working, chosen when the sink is made:
// - alongside a conversion (not real time): pictures closer together than the frame interval
//   are dropped as they arrive, a one-picture leaky queue drops whatever arrives while the
//   previous picture is being handed over, and nothing waits for a clock. The branch that
//   feeds the sink therefore never slows the branch that feeds the encoder;
// - a preview (real time): pictures are handed over at their own time on the graph's clock.
//
// Threads: the frame handler runs on the sink's own streaming thread. The control interface
// may be used on any thread.

#include "platform/media/Graph.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace media {

struct PreviewSinkOptions {
    QString classId;           ///< the class the sink stands for (one per renderer kind)
    bool deliverFrames = true; ///< false: a null renderer that takes everything and shows nothing
    bool deinterlacer = false; ///< pictures pass a deinterlacer (its method is set afterwards)
    bool realTime = false;     ///< a preview: pictures at their time; else drop, never wait
    int frameIntervalMs = 40;  ///< not real time: at most one picture per interval
};

/// Receives each picture shown: 24-bit RGB, at most 320 x 240 (larger pictures are scaled down
/// keeping their proportions), together with the size the picture had in the graph.
using PreviewFrameHandler =
    std::function<void(const QImage& picture, int videoWidth, int videoHeight)>;

/// Control of a preview sink (ask the filter with QueryInterface).
class IPreviewSink {
public:
    virtual ~IPreviewSink() = default;
    /// The size of the pictures in the graph; E_FAIL until the first picture's format is known.
    [[nodiscard]] virtual HRESULT NativeVideoSize(int& width, int& height) const = 0;
    /// E_NOINTERFACE without a deinterlacer, E_INVALIDARG for a method the deinterlacer lacks.
    /// Allowed while the graph runs.
    [[nodiscard]] virtual HRESULT SetDeinterlaceMethod(const QString& method) = 0;
    /// The deinterlacer's current method; empty without a deinterlacer.
    virtual QString DeinterlaceMethod() const = 0;
};

/// One deinterlacing technique of the sink: its technique flags (0x80 motion vector steered,
/// 0x40 pixel adaptive, 0x20 field adaptive, 0x10 edge filtering, 0x04 median filtering, 0x02
/// vertical stretch, 0x01 line replicate) and the deinterlacer method that realises it.
struct DeinterlaceTechnique {
    quint32 flags = 0;
    QString method;
};

/// The techniques in the order the sink lists them; empty when no deinterlacer is installed.
std::vector<DeinterlaceTechnique> PreviewDeinterlaceTechniques();

/// Makes a preview sink; null when an element it needs is missing.
FilterPtr CreatePreviewSink(const PreviewSinkOptions& options, PreviewFrameHandler onFrame);

} // namespace media
