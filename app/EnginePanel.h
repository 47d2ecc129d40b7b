#pragma once

#include <QPointer>
#include <QWidget>

class EngineAdapter;

/// The engine's place in the window (inside pnlpreview). While a run renders into the preview
/// screen it paints the latest picture where the screen places it (letterboxed, stretched,
/// zoomed, mirrored) on the background colour; otherwise it fills itself with the engine's
/// background colour and draws the background picture in its draw mode (centre, stretch,
/// tile). Its size goes to the engine, which places the picture for it. UI thread.
class EnginePanel : public QWidget {
    Q_OBJECT
public:
    explicit EnginePanel(EngineAdapter* engine, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<EngineAdapter> m_engine;
};
