#pragma once
// The written form of a region ("chr1:1,000-2,000") and the reading of typed
// locations: coordinates, a whole chromosome, or a gene symbol that the genome
// data service looks up.

#include "core/Async.h"
#include "viewer/model/MultiRegionViewModel.h"
#include "viewer/model/ViewerTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace regionspec {

// Gene symbols resolve to the gene with this much on either side.
inline constexpr qint64 geneFlankBp = 100000;

// Splits once at sep, dropping empty pieces: a separator that would only cut
// off an empty piece neither counts nor stops the search ("-1-2" gives "1"
// and "2", "1--2" gives "1" and "-2", "::a" gives "a").
QStringList splitOnce(const QString &text, QChar sep);

// chrom ":" first "-" second, grouped in the current locale; end first only
// when reverseCoordDisplay is on and the region is reversed.
QString displayText(const RegionSpec &region, bool reverseCoordDisplay);

// Typed text read against the chromosome table (pure). Commas and the current
// locale's grouping separator are removed, so a shown text reads back in any
// locale. End-first numbers give a reversed region, only when allowReversed.
std::optional<RegionSpec> parse(const QString &text, const ChromSizes &chromSizes, bool allowReversed);

// The typed text as a region: coordinates (their order decides the
// orientation), a bare chromosome name (the row keeps its orientation), else
// a gene looked up through the genome data service, widened by geneFlankBp, in
// the row's orientation. Never throws: any failure gives none.
QCoro::Task<std::optional<RegionSpec>> resolve(QString text, ChromSizes chromSizes, bool rowReversed,
                                               bool reverseCoordDisplay,
                                               core::CancelToken token = core::CancelToken());

} // namespace regionspec
