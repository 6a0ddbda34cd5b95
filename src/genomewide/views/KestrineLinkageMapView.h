#pragma once
// The genome-wide linkage map of the open sample on its dashboard: the
// header band (loading bird with the threshold slider under it, the hover
// read-out, the SV legend, the "Connect .mcool" button) over a canvas that
// shows the whole-genome contact matrix as a triangle on its base line, the
// chromosome labels, strip and "Avg Link" track, and the SV marks. Reads the
// application state's genome-wide model, SV calls and sample record;
// hovering asks the model for point-of-interest rows, and a click opens a
// chromosome pair or an SV in the contact-map viewer. A new model from the
// application state starts the view afresh.

#include "genomewide/views/HoverFade.h"
#include "genomewide/views/LinkageCanvasCache.h"
#include "genomewide/views/LinkageCanvasLayout.h"
#include "genomewide/views/LinkageLayers.h"
#include "genomewide/views/LinkageMatrixImage.h"

#include "genomewide/IdeogramViewModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class AppState;
class IdeogramViewModel;
class LinkageMapThresholdSlider;

namespace genomewide {
class GenomeWideHeader;
}

class KestrineLinkageMapView final : public QWidget {
    Q_OBJECT
public:
    static constexpr bool linear = true;

    explicit KestrineLinkageMapView(AppState *state, QWidget *parent = nullptr);
    ~KestrineLinkageMapView() override;

    IdeogramViewModel *model() const { return m_ivm; }
    genomewide::GenomeWideHeader *header() const { return m_header; }
    QWidget *canvas() const { return m_canvas; }
    // None while hidden (no loaded matrix, or an empty global range).
    LinkageMapThresholdSlider *slider() const { return m_slider; }

    const LinkageHoverState &hoverState() const { return m_hover.hover(); }
    const LinkageHoverState &displayedHoverState() const { return m_hover.displayed(); }
    double hoverFade() const { return m_hover.fade(); }
    std::optional<qint64> lastPoiBin() const { return m_lastPoiBin; }
    std::optional<QPointF> hoverCursor() const { return m_hoverCursor; }
    const LinkageMatrixImageState &imageState() const { return m_image; }
    void setClock(LinkageMatrixImageState::Clock clock) { m_image.setClock(std::move(clock)); }

    // The layout of the canvas now (its width, the model's layout).
    LinkageCanvasLayout canvasLayout() const;
    bool isGenomeWideLoading() const;
    // The read-out's text.
    QString readoutText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The pointer over the canvas at p (canvas coordinates), off it, and a
    // click without a drag: what the canvas's mouse events do.
    void hoverAt(QPointF p);
    void leaveCanvas();
    void handleCanvasTap();

protected:
    void showEvent(QShowEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *) override;

private:
    struct Base {
        std::vector<ChromBinInfo> chromBins;
        qint64 totalBins = 0;
        bool hasMatrix = false;
        ChromLookup matrix;
    };

    void attachModel();
    void placeChildren();
    void ensureLinkageMatrix();
    void rebuildMatrixImageIfNeeded();
    void applyMatrixImage(QImage image, const QString &key);
    void finishMatrixFade(std::optional<double> started);
    void applyHover(const LinkageHoverState &state);
    void updateLinkagePoi(const LinkageHoverState &state);
    void refreshHeader();
    void refreshSlider();
    void placeSlider();
    void paintCanvas(QPainter &p);
    const Base &base() const;
    const std::vector<LinkageSvEntry> &svEntries() const;
    const SvCall *firstCall(const QUuid &id) const;
    bool hideSVs() const;
    bool isDarkMode() const;
    template <class F> void later(F f) { QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection); }

    QPointer<AppState> m_state;
    QPointer<IdeogramViewModel> m_ivm;
    genomewide::GenomeWideHeader *m_header;
    QWidget *m_canvas;
    LinkageMapThresholdSlider *m_slider = nullptr;

    genomewide::HoverStates<LinkageHoverState> m_hover;
    std::optional<qint64> m_lastPoiBin;
    std::optional<QPointF> m_hoverCursor;
    LinkageMatrixImageState m_image;
    LinkageCanvasCache m_canvasCache;
    QTimer m_fadeTimer;

    mutable std::optional<Base> m_base;
    mutable bool m_svsDirty = true;
    mutable bool m_marksDirty = true;
    mutable std::vector<SvCall> m_calls;
    mutable std::vector<LinkageSvEntry> m_svs;
    mutable std::vector<LinkageSvMark> m_marks;
};
