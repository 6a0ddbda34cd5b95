/*
 * Turns the JSON of a reads reply into records and orders the reads for display. Parsing nests by
 * type: the response asks for a list of alignments, and each alignment for its lists of mismatches
 * and events. Sorting is a separate step, so parsed reads keep the reply's order until
 * sortReadsForDisplay is called.
 */
#include "dataservice/ReadRecords.h"

#include <algorithm>

BaseMismatch BaseMismatch::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<qint64>(u"pos"), o.get<QString>(u"ref"), o.get<QString>(u"alt")};
}

BaseEvent BaseEvent::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return {o.get<qint64>(u"pos"), o.get<qint64>(u"length")};
}

// Soft clips do not count: a read that is only clipped gives false.
bool ReadAlignment::hasEvents() const
{
    return !mismatches.empty() || (insertions && !insertions->empty()) ||
           (deletions && !deletions->empty());
}

ReadAlignment ReadAlignment::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    ReadAlignment r;
    r.start = o.get<qint64>(u"start");
    r.end = o.get<qint64>(u"end");
    r.strand = o.get<QString>(u"strand");
    r.mapq = o.get<qint64>(u"mapq");
    r.softClipLeft = o.get<qint64>(u"soft_clip_left");
    r.softClipRight = o.get<qint64>(u"soft_clip_right");
    r.mismatches = o.get<std::vector<BaseMismatch>>(u"mismatches");
    // These two lists may be absent, hence opt and the presence tests in hasEvents.
    r.insertions = o.opt<std::vector<BaseEvent>>(u"insertions");
    r.deletions = o.opt<std::vector<BaseEvent>>(u"deletions");
    return r;
}

void sortReadsForDisplay(std::vector<ReadAlignment> &reads)
{
    std::stable_sort(reads.begin(), reads.end(), [](const ReadAlignment &a, const ReadAlignment &b) {
        const bool ea = a.hasEvents();
        const bool eb = b.hasEvents();
        // Clipped starts 90 (no events), 120 and 100 (both with events) come out as 100, 120, 90.
        if (ea != eb)
            return ea;
        return a.clippedStart() < b.clippedStart();
    });
}

ReadsResponse ReadsResponse::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    ReadsResponse r;
    r.chrom = o.get<QString>(u"chrom");
    r.start = o.get<qint64>(u"start");
    r.end = o.get<qint64>(u"end");
    r.totalReads = o.get<qint64>(u"total_reads");
    r.referenceSeq = o.get<QString>(u"reference_seq");
    r.reads = o.get<std::vector<ReadAlignment>>(u"reads");
    return r;
}
