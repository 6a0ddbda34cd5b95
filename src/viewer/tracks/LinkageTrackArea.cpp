/*
 * Builds temporary LinkageRegionTrack values from the view model at each paint and lets them draw
 * themselves, so a repaint is enough to show new data. Model signals go to modelChanged(), and a
 * change of either of the two settings asks for a repaint. paintEvent hands over to paintStrips,
 * which calls strip() for each region it is asked to draw. The settings and the model are read
 * again there, so no drawing state has to be kept in step between paints.
 */
#include "viewer/tracks/LinkageTrackArea.h"

#include "core/Settings.h"
#include "ui/Palette.h"
#include "viewer/tracks/TrackPaint.h"

#include <QPainter>

namespace tracks {

StripColors stripColors(const QWidget *widget)
{
    // Falls back to light mode while the setting has no value.
    const bool dark = core::Settings::instance().boolValue(QStringLiteral("isDarkMode"), false);
    const QColor text = dark ? Qt::white : Qt::black;
    QColor secondary = text;
    // The secondary colour is the text colour at half opacity, so it follows dark mode too.
    secondary.setAlphaF(0.5f);
    return {ui::Color::brandNavy.resolved(widget), ui::Color::accentOrange(), text, secondary,
            widget->palette().color(QPalette::Window)};
}

LinkageTrackArea::LinkageTrackArea(MultiRegionViewModel *vm, QWidget *parent) : RegionStripArea(parent)
{
    setObjectName(QStringLiteral("linkageTrackArea"));
    setFixedHeight(trackHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The receiver is this widget, so Qt drops the connection when the area is destroyed, although
    // the settings object lives on.
    connect(&core::Settings::instance(), &core::Settings::changed, this, [this](const QString &key) {
        if (key == u"isDarkMode" || key == u"avgLinkageInLogScale")
            update();
    });
    setViewModel(vm);
}

void LinkageTrackArea::connectModel(MultiRegionViewModel &vm, QList<QMetaObject::Connection> &connections)
{
    // The base class adds its own connections first; the ones below go into the same list, so that
    // whoever holds it can undo them together.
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
    // Without a model the strip keeps its defaults, with empty curves.
    if (!vm)
        return t;
    const bool logScale = core::Settings::instance().boolValue(QStringLiteral("avgLinkageInLogScale"), true);
    const bool oe = vm->loadedOeMode();
    const bool multi = isMulti();
    // The maxima span both regions whichever side is asked for, so equal values get equal heights
    // in A and B.
    const LinkageMaxima maxima = LinkageRegionTrack::sharedMaxima(vm->linkageA(), vm->linkageB(), vm->poiLinkageA(),
                                                                  vm->poiLinkageB(), oe, logScale);
    // The second argument asks for linear values, hence the negated log flag. It must agree with
    // linearScale below and with the flag given to sharedMaxima.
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
    // A takes its padding on the left and B on the right.
    t.padLeft = a;
    t.guideBps = a ? guides.a : guides.b;
    t.poiFrac = a ? vm->poiRegionAFrac() : vm->poiRegionBFrac();
    // In multi mode each strip gets half the widget: 800 pixels wide gives 400 per strip.
    t.viewWidth = multi ? w / 2 : w;
    t.sharedAvgMax = maxima.avg;
    t.sharedPoiMax = maxima.poi;
    t.dataRegion = a ? vm->loadedRegionA() : vm->loadedRegionB();
    t.showScale = !multi;
    t.linearScale = !logScale;
    t.oeMode = oe;
    // A coarser stride of 5 applies during a drag, and full detail returns at the first repaint
    // after it.
    t.strideFactor = vm->isDragging() ? 5 : 1;
    return t;
}

void LinkageTrackArea::paintStrips(QPainter &p, QSizeF size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), palette().color(QPalette::Window));
    if (!viewModel())
        return;
    const StripColors c = colors();
    paintRegionStrips(p, size, isMulti(), palette().color(QPalette::Mid), [&](QPainter &sp, bool regionB, QSizeF s) {
        strip(regionB ? Side::B : Side::A).paint(sp, s, c);
    });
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
