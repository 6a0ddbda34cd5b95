// The editor panel's colours that follow the appearance.

#include "curation/views/EditorPanelView.h"

#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QLabel>

namespace editorpanel {

namespace {

// Dynamic property names under which a widget remembers its tone and symbol, so that restyle can
// find and redraw it without a separate list.
constexpr char toneKey[] = "editorTone";
constexpr char symbolKey[] = "editorSymbol";
constexpr char symbolSizeKey[] = "editorSymbolSize";

void applyTone(QWidget *widget, Tone tone)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, toneColor(tone, widget));
    widget->setPalette(pal);
}

// The colour is drawn into the pixmap, so a palette change alone does not recolour a symbol; it
// has to be rendered again.
void applySymbol(QLabel *label, const QString &symbol, int size, Tone tone)
{
    label->setPixmap(ui::Symbols::pixmap(symbol, size, toneColor(tone, label), label->devicePixelRatioF()));
}

} // namespace

QColor toneColor(Tone tone, const QWidget *widget)
{
    // A toned widget's own text colour is set: read the one around it.
    if (widget->property(toneKey).isValid() && widget->parentWidget())
        widget = widget->parentWidget();
    switch (tone) {
    case Tone::navy:
        return ui::Color::brandNavy.resolved(widget);
    case Tone::secondary:
        return ui::secondaryLabel(widget->palette());
    case Tone::orange:
        return ui::Color::accentOrange();
    case Tone::faintNavy: {
        QColor c = ui::Color::brandNavy.resolved(widget);
        c.setAlphaF(0.6f);
        return c;
    }
    }
    // Reached only with a value outside the enum, which is possible because restyle casts a stored
    // integer. The result is then an invalid colour.
    return {};
}

void setTone(QWidget *widget, Tone tone)
{
    // The property is set before the colour is computed, because toneColor looks for it to decide
    // whether to read the parent's palette.
    widget->setProperty(toneKey, int(tone));
    applyTone(widget, tone);
}

void setSymbol(QLabel *label, const QString &symbol, int size, Tone tone)
{
    label->setProperty(symbolKey, symbol);
    label->setProperty(symbolSizeKey, size);
    label->setProperty(toneKey, int(tone));
    applySymbol(label, symbol, size, tone);
}

// Goes through all descendants, but not root itself, and repeats what setTone or setSymbol did,
// from the stored properties. Widgets without a tone are left alone.
void restyle(QWidget *root)
{
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const QVariant tone = w->property(toneKey);
        if (!tone.isValid())
            continue;
        auto *label = qobject_cast<QLabel *>(w);
        const QString symbol = w->property(symbolKey).toString();
        // A label with a symbol gets a new pixmap; every other toned widget gets its text colour.
        if (label && !symbol.isEmpty())
            applySymbol(label, symbol, w->property(symbolSizeKey).toInt(), Tone(tone.toInt()));
        else
            applyTone(w, Tone(tone.toInt()));
    }
}

} // namespace editorpanel
