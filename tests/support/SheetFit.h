#pragma once
// Whether a shown sheet lies inside its window, ui::sheetMargin from each
// edge, and each of its visible buttons can be scrolled into view and hit.

#include "ui/Sheet.h"

#include <QAbstractButton>
#include <QDialog>
#include <QScrollArea>
#include <QString>
#include <QTest>

namespace testsupport {

// Empty when the sheet fits, else what is wrong.
inline QString sheetMisfit(QDialog *sheet, const QWidget *window)
{
    const QRect room =
        window->geometry().adjusted(ui::sheetMargin, ui::sheetMargin, -ui::sheetMargin, -ui::sheetMargin);
    const QRect frame = sheet->frameGeometry();
    if (!room.contains(frame))
        return QStringLiteral("sheet %1,%2 %3x%4 outside %5,%6 %7x%8")
            .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
            .arg(room.x()).arg(room.y()).arg(room.width()).arg(room.height());
    for (QAbstractButton *button : sheet->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(sheet) || qobject_cast<QScrollArea *>(button->parentWidget()))
            continue;
        // Innermost scroll area first.
        for (QWidget *up = button->parentWidget(); up && up != sheet; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up); scroll && scroll->widget())
                scroll->ensureWidgetVisible(button, 0, 0);
        const QPoint middle = button->mapTo(sheet, button->rect().center());
        QWidget *hit = sheet->childAt(middle);
        if (!sheet->rect().contains(middle) || !hit || (hit != button && !button->isAncestorOf(hit)))
            return QStringLiteral("button \"%1\" (%2) cannot be reached")
                .arg(button->text(), button->objectName());
    }
    return {};
}

} // namespace testsupport
