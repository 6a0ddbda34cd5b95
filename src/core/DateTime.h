#pragma once
// Times as the cloud back end writes them, and the short relative text the
// curation and report screens show for them ("2 hr. ago").

#include <QDateTime>
#include <QString>

#include <optional>

namespace core {

// An internet date-time: "yyyy-MM-ddTHH:mm:ss", optionally "." and one or more
// fraction digits, then "Z" or a "+hh:mm"/"-hh:mm" offset. Anything else (a date
// alone, no zone, a space for the "T", an impossible date) gives nothing. The
// result is in UTC, to the millisecond.
std::optional<QDateTime> parseInternetDateTime(QStringView text);

// The distance from now to date in its largest whole unit, abbreviated:
// "5 sec. ago", "3 min. ago", "2 hr. ago", "1 day ago", "4 days ago",
// "2 wk. ago", "3 mo. ago", "1 yr. ago", and "in 2 hr." for a date after now.
// Now itself, and a date less than clockSkewSeconds ahead of now (the server's
// clock ahead of ours), read "0 sec. ago". The texts are English whatever the
// locale.
inline constexpr qint64 clockSkewSeconds = 60;
QString abbreviatedRelativeTime(const QDateTime &date,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

// The relative text of a server time; empty when absent or not an internet
// date-time.
QString abbreviatedRelativeTime(const std::optional<QString> &isoText,
                                const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace core
