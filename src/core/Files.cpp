#include "core/Files.h"

#include <QSaveFile>

namespace core {

QString safeFileName(QString name)
{
    for (QChar &c : name) {
        if (c == u'/' || c == QChar(0) || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return name;
}

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace core
