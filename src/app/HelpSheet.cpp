/*
 * Builds the help dialog and keeps it open or closed in step with the application's help flag. The
 * guide's text is written out in addSections, which feeds it through short-lived Section objects
 * into labels and key tables, stacked in one scrolling column. Label fonts and colours are fixed
 * when the sheet is built, while the tables read the palette at each paint. The presenter creates
 * a sheet when the flag is set, and a sheet that finishes clears the flag again, so either side
 * can end the display.
 */
#include "app/HelpSheet.h"

#include "app/AppCommands.h"
#include "app/AppState.h"
#include "ui/LabelColors.h"
#include "ui/Palette.h"
#include "ui/Sheet.h"
#include "ui/Symbols.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Borrows its two strings, which must last until Section::terms has turned them into labels.
// String literals do, and they are read as UTF-8.
struct Term {
    const char *term;
    const char *definition;
};
// Owns its strings, unlike Term, because shortcut names are produced at run time and have no
// literal to point to.
struct Key {
    QString key;
    QString description;
};

// Builds fonts in pixels so that the text fits the pixel margins and widths used here. The
// proportional font starts from the application's, so its family follows the user's setting.
QFont sized(int pixelSize, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont f = mono ? QFont(QStringLiteral("monospace")) : QApplication::font();
    // The hint lets Qt choose a fixed-width substitute where no family has that name.
    if (mono)
        f.setStyleHint(QFont::Monospace);
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Makes a wrapping label without a parent; the layout it is added to provides one. Text is plain
// by default, so characters such as < appear as typed. A caller that passes RichText has to escape
// its text first.
QLabel *label(const QString &text, const QFont &f, const QColor &color, Qt::TextFormat format = Qt::PlainText)
{
    auto *l = new QLabel(text);
    l->setTextFormat(format);
    l->setFont(f);
    l->setWordWrap(true);
    // Changes one role in a copy of the label's own palette, so the other roles keep their values.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// Read from the application palette at each call, so a paint that uses it picks up a changed
// theme.
QColor primary()
{
    return QApplication::palette().color(QPalette::WindowText);
}

QColor secondary()
{
    return ui::secondaryLabel(QApplication::palette());
}

// One row of a key table: tinted on even rows.
class KeyRow final : public QWidget {
public:
    // Lays out the key on the left and its description on the right. The "tinted" property repeats
    // the flag for readers from outside; painting uses m_tinted.
    KeyRow(const Key &key, bool tinted) : m_tinted(tinted)
    {
        setObjectName(QStringLiteral("keyRow"));
        setProperty("tinted", tinted);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        QLabel *k = label(key.key, sized(12, QFont::Normal, true), ui::Color::brandNavy.current());
        k->setObjectName(QStringLiteral("keyText"));
        // Each row has a layout of its own, so a fixed key width is what lines the columns up:
        // descriptions start at 8 + 200 + 12 = 220 pixels in each row.
        k->setFixedWidth(200);
        k->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QLabel *d = label(key.description, sized(12), secondary());
        d->setObjectName(QStringLiteral("keyDescription"));
        row->addWidget(k, 0, Qt::AlignTop);
        // The description takes the remaining width and may wrap. Top alignment on both labels
        // keeps the key level with its first line.
        row->addWidget(d, 1, Qt::AlignTop);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An untinted row paints nothing, so the background beneath it shows.
        if (!m_tinted)
            return;
        QPainter p(this);
        // The text colour at 4% opacity gives a faint darkening under dark text and a faint
        // lightening under light text, with no separate value for each theme.
        QColor fill = primary();
        fill.setAlphaF(0.04f);
        p.fillRect(rect(), fill);
    }

private:
    bool m_tinted;
};

// The rows in a rounded outline.
class KeyTable final : public QWidget {
public:
    // Stacks the rows without gaps, so that the tints meet the neighbouring rows. Counting starts
    // at 0, so the first, third and fifth rows are tinted. An empty list gives a table without
    // rows.
    explicit KeyTable(const QList<Key> &keys)
    {
        setObjectName(QStringLiteral("keyTable"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < keys.size(); ++i)
            column->addWidget(new KeyRow(keys[i], i % 2 == 0));
    }

protected:
    // A parent paints before its children, so the tinted rows lie over this outline. Their low
    // opacity lets it show through.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor stroke = primary();
        stroke.setAlphaF(0.08f);
        p.setPen(QPen(stroke, 1));
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps it inside. At
        // a width of 300 the path runs from 0.5 to 299.5 and the stroke fills the first and last
        // pixel columns.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    // Child rows paint square corners, which the outline alone would not hold back; the mask cuts
    // them to the same radius of 6. It depends on the size, so it is rebuilt at each resize.
    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        // QRegion takes whole-pixel polygons, so the curve is flattened and rounded. The mask is
        // therefore hard-edged, unlike the antialiased outline.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// A builder for one titled block of the guide. Its methods append below what is already there and
// return the object, so the order of the chained calls is the order on screen. The object can be
// dropped after the statement, because the widgets belong to the layouts and not to it.
class Section {
public:
    // Puts the title into a new box and adds the box to the guide's column. Later calls still
    // reach the box through m_column.
    Section(QVBoxLayout *sections, const QString &title)
    {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("helpSection"));
        m_column = new QVBoxLayout(box);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(10);
        QLabel *t = label(title, sized(14, QFont::Bold), ui::Color::brandNavy.current());
        t->setObjectName(QStringLiteral("sectionTitle"));
        m_column->addWidget(t);
        sections->addWidget(box);
    }
    Section &terms(std::initializer_list<Term> terms)
    {
        for (const Term &t : terms) {
            // Each pair gets its own block, which keeps a term 2 pixels from its definition while
            // the section's column leaves 10 pixels between pairs.
            auto *block = new QWidget;
            auto *column = new QVBoxLayout(block);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(2);
            // The literals hold characters outside ASCII, such as arrows and dashes, so they are
            // decoded as UTF-8.
            QLabel *term = label(QString::fromUtf8(t.term), sized(12, QFont::Medium), primary());
            term->setObjectName(QStringLiteral("term"));
            column->addWidget(term);
            column->addWidget(label(QString::fromUtf8(t.definition), sized(12), secondary()));
            m_column->addWidget(block);
        }
        return *this;
    }
    // The one kind of text here that knows markup: paragraphHtml turns **word** into bold and line
    // breaks into <br>. Terms and definitions are plain, so asterisks there would appear as typed.
    Section &paragraph(const char *text)
    {
        QLabel *p = label(HelpSheetView::paragraphHtml(QString::fromUtf8(text)), sized(12), secondary(), Qt::RichText);
        p->setObjectName(QStringLiteral("paragraph"));
        m_column->addWidget(p);
        return *this;
    }
    // The table copies the texts into its labels, so a temporary list may be passed. In
    // addSections the inner keys(...) of .keys(keys(...)) is the free function below, since that
    // code is outside this class.
    Section &keys(const QList<Key> &keys)
    {
        m_column->addWidget(new KeyTable(keys));
        return *this;
    }

private:
    // Borrowed: the layout belongs to the box built in the constructor, so it must not be used
    // after that box is gone.
    QVBoxLayout *m_column;
};

// Turns pairs of literals into rows for a table, in the order given.
QList<Key> keys(std::initializer_list<std::pair<const char *, const char *>> rows)
{
    QList<Key> out;
    for (const auto &[k, d] : rows)
        out.push_back({QString::fromUtf8(k), QString::fromUtf8(d)});
    return out;
}

// Appends the whole guide to the column, with the sections in the order of these statements. A
// second call on the same column would show the guide twice.
void addSections(QVBoxLayout *s)
{
    // Neighbouring literals are joined with nothing between them, so a piece that ends in
    // mid-sentence carries its own trailing space; without it two words would run together.
    Section(s, QStringLiteral("Getting Started"))
        .terms({{"Sign in", "Kestrine UI works with the cloud only. Sign in with your account on first launch; the "
                            "sign-in is kept across restarts."},
                {"Database View (Samples)", "The starting page, with the \"Yours\" and \"Shared with you\" tabs. "
                                            "Open a sample to see its Sample View."},
                {"Sample View (dashboard)", "The sample's dashboard with its variant tables; a variant row launches "
                                            "Genome View."},
                {"Genome View (contact map)", "The contact map of the chosen regions. The sample name in the sidebar "
                                              "returns to Sample View."}});

    Section(s, QStringLiteral("Sample View — Variant Tables"))
        .terms({{"Structural Variants (SVs)",
                 "A row opens its breakpoint pair in Genome View's Multi-Region mode: \"the app centers a 5 Mb window "
                 "around each breakpoint and sets orientation from the strand fields\"."},
                {"Copy Number Variants (CNVs)",
                 "Rows carry the type badges \"LOSS / HOMOZYGOUS LOSS / GAIN / AMP\" and open their region."},
                {"SNVs / Indels", "Rows carry the badges \"MISSENSE / NONSENSE / FRAME SHIFT / IN FRAME / SPLICE "
                                  "SITE\" and open their position."},
                {"Missing values", "An empty cell shows a single dash."},
                {"Search + sort", "Each table has its own search field. A column header sorts ascending on the first "
                                  "click, descending on the second and clears the sort on the third."}});

    // Quotation marks inside a definition are part of the text and appear on screen. The
    // backslashes only keep them from ending the literal.
    Section(s, QStringLiteral("Contact Map — Single Mode"))
        .terms({{"Reading the map", "The heat map is \"rotated 45°\" with the zero-distance diagonal as its bottom "
                                    "edge. TADs show as bright triangles, loops as bright off-diagonal puncta."},
                {"Raw mode", "Grayscale; dark cells mean high contact frequency."},
                {"O/E mode", "\"Red = enriched above distance-expected; blue = depleted; white = expected\". Chosen in "
                             "the Settings popover (gear button, top right)."},
                {"Split into Multi mode", "Split Region in the Region Axis Bar, or an Alt-double-click inside the map, "
                                          "splits the view into Multi mode."}});

    Section(s, QStringLiteral("Contact Map — Multi-Region Mode"))
        .terms({{"Layout", "Region A runs along the row axis (left/top) and region B along the column axis "
                           "(right/bottom); the off-diagonal AB block holds the inter-region contacts."},
                {"Forward / Reverse orientation", "The \"→ / ←\" button in the Region Axis Bar toggles the "
                                                  "orientation: \"Navy = forward; orange = reverse\"."},
                {"Collapse to Single", "The \"↗\" arrow on either side of the bar collapses to single mode."}});

    // The gesture rows are typed by hand and not read from the map's input handling, so a change
    // to a gesture has to be repeated here.
    Section(s, QStringLiteral("Gestures — Single Mode"))
        .keys(keys({{"Drag", "Pan the region"},
                    {"Scroll wheel", "Zoom in / out (anchored at cursor)"},
                    {"Double-click", "Zoom to clicked locus (0.5× span)"},
                    {"Alt-double-click", "Split into Multi mode at click point"},
                    {"Hover", "Show contact value + guide lines"}}));

    // The paragraph comes before the table because calls append in order: the reader meets AA, BB
    // and AB there before the rows use them. Its double asterisks become bold.
    Section(s, QStringLiteral("Gestures — Multi-Region Mode"))
        .paragraph("The map has three interaction zones: **AA** is region A's self-contact block, **BB** region B's, "
                   "and **AB** the inter-region block.")
        .keys(keys({{"Drag in AA", "Pan Region A only"},
                    {"Drag in BB", "Pan Region B only"},
                    {"Drag in AB", "Pan both regions simultaneously"},
                    {"Scroll wheel", "Zoom both regions equally"},
                    {"Double-click AA / BB", "Zoom the clicked region to that locus"},
                    {"Double-click AB", "Set inner breakpoint edges at click position"},
                    {"Alt-double-click AA/BB", "Zoom one region only (0.5×)"},
                    {"Ctrl-double-click AA/BB", "Zoom both regions + equalize spans"},
                    {"Ctrl-double-click AB", "Zoom both at their respective row/col positions"},
                    {"Hover", "Show contact value + two guide lines (one per region)"}}));

    Section(s, QStringLiteral("Annotation Tracks"))
        .terms({{"Genomic Tick Bar", "A bp ruler with adaptive tick spacing; hovering it sets a POI."},
                {"Cytoband Track", "A click expands it to gene models: forward-strand genes in navy, reverse-strand "
                                   "genes in orange."},
                {"Avg Linkage Track", "A navy area chart, overlaid by an orange v4C profile while a POI is active."},
                {"ChIP-seq Tracks", "Histone-mark bars (H3K4me3, H3K4me1, H3K27ac and custom BigWig tracks). "
                                    "\"Disabled when the viewed span exceeds 5 Mb\"."},
                {"BED / VCF Tracks", "BED features are orange labelled rectangles; VCF variants are vertical ticks."}});

    Section(s, QStringLiteral("Point of Interest (POI)"))
        .paragraph("Hovering over any annotation track sets the active POI: the position that anchors the v4C "
                   "linkage view.")
        .terms({{"Contact map", "An orange diagonal guide line."},
                {"Avg Linkage track", "The orange v4C profile."},
                {"Chromosome Mini-Map", "An orange vertical tick on the chromosome cartoon."},
                {"POI badge", "A text badge with the coordinate (\"e.g. chr7:27,453,210\")."}});

    Section(s, QStringLiteral("Threshold & Colormap Controls"))
        .terms({{"Range slider", "The two-thumb slider at the map's top right sets the white point (left thumb) and "
                                 "the black point (right thumb)."},
                {"Value display", "A floating label over the active thumb shows the threshold: contact counts "
                                  "back-converted from log₁p in raw mode (\"e.g. '1.2K'\"), signed log₂ decimals in "
                                  "O/E mode."},
                {"Fade behavior", "The panel fades to \"35% opacity\" when not in use and returns to full opacity on "
                                  "hover."}});

    Section(s, QStringLiteral("Chromosome Mini-Map"))
        .terms({{"Single mode", "One chromosome cartoon with the active region highlighted (navy forward, orange "
                                "reverse)."},
                {"Multi mode", "Two cartoons, A on top and B below, joined by a navy bridge line between the regions' "
                               "inner edges that follows the hover."},
                {"Cytobands", "Bands are grayscale with the centromere in orange; the region outline is split around "
                              "the centromere."}});

    Section(s, QStringLiteral("Genome View — Sidebar Navigation"))
        .terms({{"Drill into a variant category", "Click Structural Variants, Copy Number Variants or SNVs/Indels in "
                                                  "the sidebar to list them."},
                {"Navigate a variant", "A row jumps to the variant in Genome View; the \"‹\" back chevron returns to "
                                       "the category list without leaving Genome View."},
                {"Return to Sample View", "The sample name at the top of the sidebar returns to the dashboard."}});

    // The heading says who may use the feature, but the section itself is added for each user:
    // addSections receives no account or role to test.
    Section(s, QStringLiteral("Assistant — AI Chat (Admin only)"))
        .paragraph("Ask natural-language questions about your cohort, such as \"Which of my samples have KRAS "
                   "G12D?\" or \"Are there any SVs in the IGH locus?\". The assistant is \"currently gated to admin "
                   "users\" and has two surfaces.")
        .terms({{"Cohort Assistant", "The Assistant entry in the left sidebar, scoped to every sample you own or that "
                                     "was shared with you. Its history is kept locally; \"Start Over\" in its header "
                                     "begins again."},
                {"Sample Assistant", "A right-hand drawer opened by the assistant button in Sample View's header, "
                                     "with a history per user and sample."},
                {"Example queries", "\"Try asking…\" suggestion chips start a blank conversation."},
                {"Clickable sample references", "Sample names in answers are bold navy links, underlined on hover."}});

    Section(s, QStringLiteral("Reports (Admin only)"))
        .terms({{"Generate", "The Generate Report widget of the dashboard renders a PDF summary."},
                {"Report list", "The Reports entry of the sidebar lists reports with the statuses \"PENDING, "
                                "RENDERING, READY, FAILED\"; a READY report downloads its PDF."}});

    Section(s, QStringLiteral("Curator Annotations (Admin only)"))
        .terms({{"Annotate a sample", "The dashboard's Re-annotate widget runs automatic SV annotation against the "
                                      "curated known-SV reference; single variants are adjusted from the SV table's "
                                      "row popover."},
                {"Comment on a variant", "A row with an edit shows a trailing comment icon that opens the curator "
                                         "comment."}});

    Section(s, QStringLiteral("Sharing Samples"))
        .terms({{"Grant access", "Administrators grant read access to samples, which then appear under \"Shared with "
                                 "you\"."},
                {"Access model", "The assistant and Sample View show only samples that you own or that were "
                                 "explicitly shared with you, for administrators too."}});

    // The key names come from the shortcut definitions, so the guide shows the text of the same
    // entries. They are already QStrings, so the rows are built directly without the helper for
    // literals.
    Section(s, QStringLiteral("Keyboard Shortcuts"))
        .keys({{shortcuts::text(shortcuts::saveScreenshot), QStringLiteral("Save screenshot")},
               {shortcuts::text(shortcuts::help), QStringLiteral("This help panel")},
               {shortcuts::text(shortcuts::closeWindow), QStringLiteral("Close current window")},
               {shortcuts::text(shortcuts::quit), QStringLiteral("Quit")}});

    // The two line breaks in the middle become two <br>, which leaves an empty line between the
    // paragraphs within a single label.
    Section(s, QStringLiteral("Data Sources"))
        .paragraph("Kestrine UI reads Hi-C samples produced by the Kestrine processing pipeline from managed cloud "
                   "storage; samples are chosen in Database View, not through file-open dialogs. Cytoband and gene "
                   "models for hg38 and hg19 come with the application.\n\nThe default ChIP-seq tracks use ENCODE "
                   "HUVEC hg38 fold-change signal for H3K4me3, H3K4me1 and H3K27ac.");
}

} // namespace

// Turns the guide's small markup into HTML for a rich-text label. For example, "a < **b**" with a
// line break and "c" after it becomes "a &lt; <b>b</b><br>c".
QString HelpSheetView::paragraphHtml(const QString &text)
{
    // The lazy match stops at the nearest closing pair, so "**A** and **B**" gives two bold words
    // and not one long run. The dot does not match a line break, so a bold span has to stay on one
    // line. The pattern is compiled once and kept.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    // Escaping comes first; done later it would turn the <b> and <br> tags into visible text. It
    // leaves asterisks and line breaks alone, so the next two steps still find them.
    QString html = text.toHtmlEscaped();
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    html.replace(QStringLiteral("\n"), QStringLiteral("<br>"));
    return html;
}

// Stacks a fixed header, a one-pixel divider and the scrolling guide. The three margins and gaps
// of the outer column are zero, so the header's colour reaches the edges.
HelpSheetView::HelpSheetView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("helpSheet"));
    setWindowTitle(tr("Kestrine UI Help"));
    ui::makeSheet(this);
    // The height where the window has room; in a lower one the guide scrolls in less.
    setFixedWidth(sheetWidth);
    // The width is already fixed, so this call decides only the starting height.
    resize(sheetWidth, sheetHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("helpHeader"));
    header->setFixedHeight(70);
    // A child widget does not paint its palette's Window colour by itself; without this the navy
    // set below would not appear.
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, ui::Color::brandNavy.current());
    header->setPalette(hp);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Shared by the subtitle and the close icon, which makes both weaker than the pure white title
    // on the navy header.
    QColor dimWhite(Qt::white);
    dimWhite.setAlphaF(0.7f);
    QLabel *title = label(QStringLiteral("Kestrine UI"), sized(20, QFont::Bold), Qt::white);
    // label() turns wrapping on, which would let the layout squeeze the title into several lines
    // beside the stretch. The subtitle is treated the same way.
    title->setWordWrap(false);
    QLabel *subtitle = label(QStringLiteral("Hi-C Contact Map Viewer"), sized(11), dimWhite);
    subtitle->setWordWrap(false);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    // Takes the spare width, which holds the titles at the left and the close button at the right
    // edge.
    row->addStretch(1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("helpCloseButton"));
    close->setAutoRaise(true);
    close->setIcon(ui::Symbols::icon(QStringLiteral("xmark.circle.fill"), dimWhite));
    close->setIconSize(QSize(20, 20));
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    close->setCursor(Qt::PointingHandCursor);
    // Closes through reject, as the Escape key does, so both ways emit finished, the signal on
    // which the presenter clears the help flag.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    column->addWidget(header);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("helpScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the labels wrap to fit and no horizontal bar is
    // needed. Without it the content would keep its own size hint.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width constant. One that came and went would
    // change the wrapping, and with it the height that decides whether a bar is needed.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    // The layout is installed on the content before it is filled, so each section's box gets its
    // parent as soon as it is added.
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(28, 28, 28, 28);
    sections->setSpacing(28);
    addSections(sections);
    // Takes up height left over when the viewport is taller than the guide, so the sections are
    // not pulled apart.
    sections->addStretch(1);
    // Called once the layout is in place, as QScrollArea requires for the content to show. The
    // scroll area owns the widget from here on.
    scroll->setWidget(content);
    // The stretch gives the guide what the 70-pixel header and the 1-pixel divider leave, so a
    // change of height falls on the guide alone.
    column->addWidget(scroll, 1);
}

// The window is the parent, so the presenter is destroyed along with it, and its connections end
// then.
HelpSheetPresenter::HelpSheetPresenter(AppState *state, QWidget *window)
    : QObject(window), m_state(state), m_window(window)
{
    connect(state, &AppState::isHelpShowingChanged, this, &HelpSheetPresenter::sync);
    // The flag may have been set before this object existed, and no signal would come for that, so
    // the state is applied once by hand.
    sync();
}

// Compares the flag with the presence of a sheet and acts only where they differ, so an extra call
// neither opens a second sheet nor disturbs an open one.
void HelpSheetPresenter::sync()
{
    if (!m_state)
        return;
    if (m_state->isHelpShowing() && !m_sheet) {
        m_sheet = new HelpSheetView(m_window);
        // Has Qt delete the sheet when it finishes, so each opening builds a new one with the
        // palette and fonts of that moment.
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        // The lambda holds a guarded pointer of its own, because the sheet may finish after the
        // state has been destroyed.
        QPointer<AppState> state = m_state;
        // Clears the flag when the user closes the sheet. If the flag was cleared first, sync
        // rejected the sheet and this runs with the flag already false, so the test stops the two
        // from calling each other on and on.
        connect(m_sheet, &QDialog::finished, this, [state] {
            if (state && state->isHelpShowing())
                state->setIsHelpShowing(false);
        });
        // open() makes the sheet window-modal and returns at once. exec() would hold this function
        // until the sheet closed.
        m_sheet->open();
    } else if (!m_state->isHelpShowing() && m_sheet) {
        // The flag was cleared elsewhere while a sheet exists, so the sheet takes the same way out
        // as the close button.
        m_sheet->reject();
    }
}
