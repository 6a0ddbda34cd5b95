#include "ui/PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

namespace ui {

void setPlainTexts(QMessageBox *box, const QString &text, const QString &informativeText)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    // The labels are made by the box: the main one at once, the informative
    // one on its first text.
    for (QLabel *label : box->findChildren<QLabel *>()) {
        const QString name = label->objectName();
        if (name != QLatin1String("qt_msgbox_label") && name != QLatin1String("qt_msgbox_informativelabel"))
            continue;
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setTextInteractionFlags(label->textInteractionFlags() &
                                       ~(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard));
    }
}

} // namespace ui
