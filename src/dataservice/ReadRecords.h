#pragma once
// The reply of GET reads: the aligned reads of one window with the reference
// bases beneath them. Keys are matched exactly ("total_reads").

#include "core/Json.h"

#include <QString>

#include <limits>
#include <optional>
#include <vector>

// One base of a read that differs from the reference.
struct BaseMismatch {
    qint64 pos = 0;
    QString ref;
    QString alt; // the read's base: the one drawn

    static BaseMismatch fromJson(const json::Value &v);
};

// One insertion (at the boundary before pos) or deletion (pos up to pos + length).
struct BaseEvent {
    qint64 pos = 0;
    qint64 length = 0;

    static BaseEvent fromJson(const json::Value &v);
};

struct ReadAlignment {
    qint64 start = 0;
    qint64 end = 0;
    QString strand;
    qint64 mapq = 0;
    qint64 softClipLeft = 0;
    qint64 softClipRight = 0;
    std::vector<BaseMismatch> mismatches;
    std::optional<std::vector<BaseEvent>> insertions;
    std::optional<std::vector<BaseEvent>> deletions;

    // True when the read differs from the reference anywhere; an absent list
    // counts as empty.
    bool hasEvents() const;
    // The first position the read covers with its soft clip.
    // Saturates, so absurd values from the service cannot overflow.
    qint64 clippedStart() const
    {
        qint64 out = 0;
        if (__builtin_sub_overflow(start, softClipLeft, &out))
            return softClipLeft > 0 ? std::numeric_limits<qint64>::min()
                                    : std::numeric_limits<qint64>::max();
        return out;
    }

    static ReadAlignment fromJson(const json::Value &v);
};

// The order in which reads are kept and packed into rows: reads with events
// first, then by clipped start; the sort is stable.
void sortReadsForDisplay(std::vector<ReadAlignment> &reads);

struct ReadsResponse {
    QString chrom;
    qint64 start = 0;       // position of referenceSeq's first letter
    qint64 end = 0;
    qint64 totalReads = 0;  // counted in the window; may exceed reads.size()
    QString referenceSeq;   // may be empty
    std::vector<ReadAlignment> reads;

    static ReadsResponse fromJson(const json::Value &v);
};
