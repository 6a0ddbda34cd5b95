#pragma once
// The read-only card behind a curated row's edit icon: who edited the row and
// when, the breakpoints the row had before a coordinate override, and the
// user's note. Built afresh from the edit and the display row each time the
// popover opens; the relative time does not tick.

#include "curation/VariantEdit.h"
#include "samples/AnyCodable.h"

#include <QWidget>

#include <optional>

class EditDetailsPopover : public QWidget {
    Q_OBJECT
public:
    EditDetailsPopover(const VariantEdit &edit, const TableRow &row, QWidget *parent = nullptr);

    // "Edited by " and the user name, else the user id, else "Unknown".
    static QString editedByText(const VariantEdit &edit);
    // "2 hr. ago"; empty when the time is absent or unreadable.
    static QString relativeEditTime(const VariantEdit &edit);
    // "chr1:1,234 (+) → chr2:5,678 (-)" from the row's delivered values, the
    // position of each end by its strand; none without an override or when a
    // chromosome or strand of the delivered values is missing.
    static std::optional<QString> originalCoordinatesText(const VariantEdit &edit, const TableRow &row);
};
