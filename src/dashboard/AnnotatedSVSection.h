#pragma once
// The dashboard's list of the structural variants that have an annotation
// result: a card over a table of the community marker, the ISCN notation, the
// annotation label, the read support with its allele fraction and the disease
// counts, always sorted by support, highest first. A marker opens the
// community annotations; a row opens the SV in the viewer. Without annotated
// rows the section is hidden and takes no space. It updates in place.

#include "dataservice/Cytoband.h"
#include "dataservice/SvAnnotation.h"
#include "samples/SampleInfo.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class AppState;
class SectionCard;
class VariantTableView;

// The popover of the community marker: the heading with the count, and one
// entry per candidate (submitter, "you" badge, affiliation, description,
// tumour type and e-mail address), scrolling inside when taller than the screen.
class AnnotatedSVSectionCommunityPopover : public QWidget {
    Q_OBJECT
public:
    explicit AnnotatedSVSectionCommunityPopover(const std::vector<CommunityCandidate> &candidates,
                                                QWidget *parent = nullptr);
    // "1 community annotation", or the count without grouping and " community annotations".
    static QString headingText(qsizetype count);
};

class AnnotatedSVSection : public QWidget {
    Q_OBJECT
public:
    AnnotatedSVSection(AppState *state, const SampleInfo &info, const VariantTable &svTable,
                       const Cytoband::Table &cytobands, const SVAnnotations &annotations, QWidget *parent = nullptr);

    // New fields; the table keeps its search, selection and scroll.
    void update(const SampleInfo &info, const VariantTable &svTable, const Cytoband::Table &cytobands,
                const SVAnnotations &annotations);

    // The rows with an annotation entry, in table order.
    static QList<TableRow> annotatedRows(const VariantTable &svTable, const SVAnnotations &annotations);
    // "1,234 (34.6%)", "12", "50%", or "—".
    static QString supportText(const TableRow &row);
    // The index after "svs:" in the row's key, by the strict reading; none for another form.
    static std::optional<qint64> rowIndex(const TableRow &row);

    VariantTableView *table() const { return m_table; }

private:
    QPointer<AppState> m_state;
    SampleInfo m_info;
    SectionCard *m_card = nullptr;
    VariantTableView *m_table = nullptr;
};
