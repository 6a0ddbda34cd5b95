#pragma once
// The open cloud sample's variant navigation: one row per variant table
// (structural variants, copy-number variants, SNVs and indels) with its row
// count. A row is clickable only when its table has rows; a click makes that
// table the application state's active variant table and changes nothing
// else. Reads AppState::sampleInfo; keeps no state; no rows without a record.

#include "app/AppState.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>

class SampleNavSidebarView : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QString title;
        QString symbol;
        SampleVariantType type;
        bool present = false;
        qint64 count = 0;
        bool enabled = false;
    };

    explicit SampleNavSidebarView(AppState *state, QWidget *parent = nullptr);

    // The three rows for a record, in their fixed order; none without one.
    static QList<Row> rows(const std::optional<SampleInfo> &info);
    // The row buttons shown now (for tests).
    QList<QAbstractButton *> rowButtons() const;
    // Makes type the active variant table.
    void select(SampleVariantType type);

private:
    void refresh();

    QPointer<AppState> m_state;
    std::array<class NavRowButton *, 3> m_rows{};
};
