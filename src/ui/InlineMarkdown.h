#pragma once
// The inline Markdown of one line of text (an assistant reply, the terms of
// service): emphasis, strong emphasis, inline code, links, autolinks and backslash escapes. Nothing else
// is read: block syntax, raw HTML and entities stay as written, and an image
// gives its alt text (it is never loaded).

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace inlinemd {

struct Run {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    QString link; // the destination as written; empty: no link

    bool operator==(const Run &) const = default;
};

// The runs of a line, adjacent runs of the same look merged; nothing when the
// line is refused (it holds a control character other than a tab, or an
// unpaired surrogate): such a line is shown as it stands.
std::optional<QList<Run>> parse(QStringView line);

// The runs as HTML: every text and destination escaped, code as <code>,
// strong as <b>, emphasis as <i>, links as <a href>.
QString toHtml(const QList<Run> &runs);

// The scheme of a link destination as written ("sample" of "sample://x").
QStringView schemeOf(QStringView link);

} // namespace inlinemd
