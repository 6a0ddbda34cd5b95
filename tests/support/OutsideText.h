#pragma once
// A name a colleague or the server controls, full of markup and with a
// direction override, and the check that a screen showing it shows the text
// it is: never a heading, an image or a link that opens something, and never
// reordering the sentence it is set into.

#include <QLabel>
#include <QList>
#include <QTest>
#include <QWidget>

namespace outsidetext {

inline const QString hostileName = QStringLiteral("Q<b>bold</b><h1>big</h1><img src=\"x.png\">"
                                                  "<a href=\"file:///etc/passwd\">passwd</a>\u202Eevil");

// Fails the running test unless every label under `roots` that reads its text
// as markup leaves links alone, and every label or tooltip carrying the name
// shows its markup literally, the name isolated (U+2068 …) where it sits in a
// sentence. At least one label must carry it. Callers check
// QTest::currentTestFailed() afterwards.
inline void verifyShownLiterally(const QList<QWidget *> &roots)
{
    QVERIFY(!roots.isEmpty());
    const QString start = hostileName.left(hostileName.indexOf(u"<img"));
    int carrying = 0;
    for (QWidget *root : roots) {
        QVERIFY(QTest::qWaitForWindowExposed(root->window()));
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (QWidget *w : std::as_const(widgets)) {
            const QString tip = w->toolTip();
            if (tip.contains(u"<b>bold"))
                QVERIFY2(!Qt::mightBeRichText(tip), qPrintable(w->objectName() + " tooltip: " + tip));
            auto *label = qobject_cast<QLabel *>(w);
            if (!label)
                continue;
            const QString text = label->text();
            const QString name = label->objectName() + " \"" + text.left(80) + '"';
            // Plain text holds no link; text read as markup may, and must not open it.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
            if (rich) {
                QVERIFY2(!label->openExternalLinks(), qPrintable(name));
                QVERIFY2(!(label->textInteractionFlags() &
                           (Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard)),
                         qPrintable(name));
            }
            const qsizetype at = text.indexOf(start);
            if (at < 0)
                continue;
            ++carrying;
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(name));
            if (text.contains(u"passwd"))
                QVERIFY2(text.contains(u"<a href=\"file:///etc/passwd\">passwd</a>"), qPrintable(name));
            // A label of the name alone needs no isolate; one that sets it in a sentence does.
            const bool alone =
                text == hostileName || (text.endsWith(u'\u2026') && hostileName.startsWith(text.chopped(1)));
            if (!alone)
                QVERIFY2(at > 0 && text.at(at - 1) == QChar(0x2068), qPrintable(name));
        }
    }
    QVERIFY2(carrying > 0, "no label shows the name");
}

} // namespace outsidetext
