#include "viewer/tracks/LinkageTrackArea.h"

#include "core/Settings.h"
#include "ui/Palette.h"

#include <QPainter>

namespace tracks {

StripColors stripColors(const QWidget *widget)
{
    const bool dark = core::Settings::instance().boolValue(QStringLiteral("isDarkMode"), false);
    const QColor text = dark ? Qt::white : Qt::black;
    QColor secondary = text;
    secondary.setAlphaF(0.5f);
    return {ui::Color::brandNavy.resolved(widget), ui::Color::accentOrange(), text, secondary,
            widget->palette().color(QPalette::Window)};
}

LinkageTrackArea::LinkageTrackArea(MultiRegionViewModel *vm, QWidget *parent) : RegionStripArea(parent)
{
    setObjectName(QStringLiteral("linkageTrackArea"));
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == u"isDarkMode" || key == u"avgLinkageInLogScale")
            update();
    });
    setViewModel(vm);
}

void LinkageTrackArea::connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections)
{
    RegionStripArea::connectModel(vm, connections);
    using VM = MultiRegionViewModel;
    auto changed = [this] { modelChanged(); };
    for (auto signal : {&VM::linkageAChanged, &VM::linkageBChanged, &VM::poiLinkageAChanged, &VM::poiLinkageBChanged,
                        &VM::tileAAChanged, &VM::tileABChanged, &VM::tileBBChanged, &VM::currentResolutionChanged})
        connections << connect(&vm, signal, this, changed);
}

LinkageRegionTrack LinkageTrackArea::strip(Side side)
{
    LinkageRegionTrack t;
    MultiRegionViewModel *vm = viewModel();
    if (!vm)
        return t;
    const bool logScale = core::Settings::instance().boolValue(QStringLiteral("avgLinkageInLogScale"), true);
    const bool oe = vm->loadedOeMode();
    const bool multi = isMulti();
    const LinkageMaxima maxima = LinkageRegionTrack::sharedMaxima(vm->linkageA(), vm->linkageB(), vm->poiLinkageA(),
                                                                  vm->poiLinkageB(), oe, logScale);
    const auto &prepared = vm->preparedLinkage(oe, !logScale);
    const TrackPads p = pads();
    const StripGuides guides = stripGuides(vm->viewMode(), *vm->panState());
    const double w = width();
    const bool a = side == Side::A;
    t.linkage = a ? prepared.linkageA : prepared.linkageB;
    t.poiLinkage = a ? prepared.poiLinkageA : prepared.poiLinkageB;
    t.region = a ? vm->regionA() : vm->regionB();
    t.isRegionB = !a;
    t.padFrac = a ? p.a : p.b;
    t.padLeft = a;
    t.guideBps = a ? guides.a : guides.b;
    t.poiFrac = a ? vm->poiRegionAFrac() : vm->poiRegionBFrac();
    t.viewWidth = multi ? w / 2 : w;
    t.sharedAvgMax = maxima.avg;
    t.sharedPoiMax = maxima.poi;
    t.dataRegion = a ? vm->loadedRegionA() : vm->loadedRegionB();
    t.showScale = !multi;
    t.linearScale = !logScale;
    t.oeMode = oe;
    t.strideFactor = vm->isDragging() ? 5 : 1;
    return t;
}

void LinkageTrackArea::paintStrips(QPainter &p, QSizeF size)
{
    const double w = size.width(), h = size.height();
    p.fillRect(QRectF(0, 0, w, h), palette().color(QPalette::Window));
    if (!viewModel())
        return;
    const StripColors c = colors();
    auto draw = [&](const LinkageRegionTrack &t, const QRectF &rect) {
        p.save();
        p.translate(rect.topLeft());
        p.setClipRect(QRectF(QPointF(0, 0), rect.size()));
        t.paint(p, rect.size(), c);
        p.restore();
    };
    if (!isMulti()) {
        draw(strip(Side::A), QRectF(0, 0, w, h));
        return;
    }
    draw(strip(Side::A), QRectF(0, 0, w / 2, h));
    draw(strip(Side::B), QRectF(w / 2, 0, w - w / 2, h));
    p.fillRect(QRectF(w / 2 - 0.5, 0, 1, h), palette().color(QPalette::Mid));
}

StripColors LinkageTrackArea::colors() const
{
    return stripColors(this);
}

void LinkageTrackArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintStrips(p, size());
}

} // namespace tracks
