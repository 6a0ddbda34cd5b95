#pragma once
// Shared set-up of the view model tests: in-memory settings, a small source,
// direct access to the loaded state, and readable region output.

#include "ViewModelProbe.h"

#include "viewer/model/MultiRegionViewModel.h"

#include <QHash>
#include <QMetaMethod>
#include <QTest>

#include <limits>
#include <memory>

inline constexpr qint64 maxBp = std::numeric_limits<qint64>::max();

// Records the change signals of the watched objects in the order they fire,
// e.g. "regionA" or, with the prefix "pan.", "pan.regionAChanged".
class SignalLog : public QObject {
    Q_OBJECT
public:
    void watch(QObject *object, const QString &prefix = {})
    {
        m_prefixes.insert(object, prefix);
        const QMetaObject *meta = object->metaObject();
        const QMetaMethod record = metaObject()->method(metaObject()->indexOfSlot("record()"));
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(object, meta->method(i), this, record);
    }
    QStringList names;

public slots:
    void record()
    {
        names << m_prefixes.value(sender()) +
                     QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }

private:
    QHash<QObject *, QString> m_prefixes;
};

inline RegionSpec region(const QString &chrom, qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{chrom, start, end, reversed};
}

inline const std::vector<qint64> standardResolutions = {1'000,   2'000,   5'000,   10'000,    25'000,   50'000,
                                                  100'000, 250'000, 500'000, 1'000'000, 2'500'000};

// A source with "chr1" of 1,000,000 bp and "chr2" of 50,000,000 bp; "chr9" is
// missing from the sizes.
inline std::unique_ptr<MultiRegionViewModel> makeViewModel(const QString &src = QStringLiteral("/data/sample.mcool"),
                                                           std::vector<qint64> resolutions = standardResolutions)
{
    return std::make_unique<MultiRegionViewModel>(
        src, std::move(resolutions), ChromSizes{{"chr1", 1'000'000}, {"chr2", 50'000'000}},
        QStringList{"chr1", "chr2"}, QString(), std::nullopt, std::nullopt);
}

// Shows both regions in multi mode.
inline void showMulti(MultiRegionViewModel &vm, const RegionSpec &a, const RegionSpec &b)
{
    vm.setViewMode(ViewMode::multi);
    vm.setRegionA(a);
    vm.setRegionB(b);
}

inline char *toString(const RegionSpec &r)
{
    return QTest::toString(QStringLiteral("%1:%2-%3%4")
                               .arg(r.chrom)
                               .arg(r.startBp)
                               .arg(r.endBp)
                               .arg(r.reversed ? QStringLiteral(" reversed") : QString()));
}

inline char *toString(const NavSnapshot &s)
{
    return QTest::toString(QStringLiteral("%1 [%2] [%3]")
                               .arg(rawValue(s.viewMode))
                               .arg(QString::fromUtf8(std::unique_ptr<char[]>(toString(s.regionA)).get()))
                               .arg(QString::fromUtf8(std::unique_ptr<char[]>(toString(s.regionB)).get())));
}

Q_DECLARE_METATYPE(std::optional<RegionSpec>)
