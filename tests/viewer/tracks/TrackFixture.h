#pragma once
// Shared set-up of the track tests: a view model on an hg38-sized source (so
// the bundled cytobands load), transcripts to draw, and screenshots on request.

#include "ViewModelProbe.h"

#include "viewer/model/MultiRegionViewModel.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

inline RegionSpec region(const QString &chrom, qint64 start, qint64 end, bool reversed = false)
{
    return RegionSpec{chrom, start, end, reversed};
}

inline const std::vector<qint64> trackResolutions = {1'000,   2'000,   5'000,   10'000,    25'000,   50'000,
                                                    100'000, 250'000, 500'000, 1'000'000, 2'500'000};

// hg38's chr1 and chr17 sizes: the bundled hg38 bands load.
inline std::unique_ptr<MultiRegionViewModel> makeViewModel(const QString &src = QStringLiteral("s3://demo/a.mcool"))
{
    return std::make_unique<MultiRegionViewModel>(
        src, trackResolutions, ChromSizes{{"chr1", 248'956'422}, {"chr17", 83'257'441}},
        QStringList{"chr1", "chr17"}, QString(), std::nullopt, std::nullopt);
}

// A coding transcript with evenly spaced exons of 200 bp.
inline GenomicTranscript transcript(const QString &name, qint64 start, qint64 end, const QString &strand = "+",
                                    int exons = 4, qint64 cdsMargin = 100)
{
    GenomicTranscript t;
    t.chrom = "chr1";
    t.start = start;
    t.end = end;
    t.geneName = name;
    t.transcriptId = name + "-T";
    t.strand = strand;
    t.cdsStart = start + cdsMargin;
    t.cdsEnd = end - cdsMargin;
    for (int i = 0; i < exons; ++i) {
        const qint64 s = exons == 1 ? start : start + (end - start - 200) * i / (exons - 1);
        t.exons.push_back({s, std::min(end, s + 200)});
    }
    return t;
}

// Saves a grab as PNG under $KESTRINE_SCREENSHOTS when it is set (to look at).
inline void saveScreenshot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("KESTRINE_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w.grab().save(dir + "/" + name + ".png");
}
