#pragma once
// The titled header line of a dashboard section (a navy title, an optional
// view at its right end and a navy rule beneath), and the card that stacks
// such a header over a table. Neither draws a background of its own.
// Too narrow for the title and the view side by side, the header puts the
// view on a line of its own under the title, at the right end.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    // trailing: shown at the right end, taken over; none leaves it empty.
    explicit SectionHeader(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    QWidget *trailing() const { return m_trailing; }
    // Replaces the view at the right end (the old one is deleted).
    void setTrailing(QWidget *trailing);

    // Whether the view stands on its own line under the title.
    bool isStacked() const { return m_stacked; }

    // As narrow as the wider of the title and the view.
    QSize minimumSizeHint() const override;

    static constexpr int horizontalPadding = 16;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QLabel *m_title = nullptr;
    QHBoxLayout *m_row = nullptr;
    QHBoxLayout *m_stackedRow = nullptr;
    QWidget *m_trailing = nullptr;
    bool m_stacked = false;
};

class SectionCard : public QWidget {
    Q_OBJECT
public:
    // The infographic stands at the header's right end; both are taken over.
    SectionCard(const QString &title, QWidget *infographic, QWidget *table, QWidget *parent = nullptr);

    SectionHeader *header() const { return m_header; }
    QWidget *infographic() const { return m_header->trailing(); }
    QWidget *table() const { return m_table; }

private:
    SectionHeader *m_header = nullptr;
    QWidget *m_table = nullptr;
};
