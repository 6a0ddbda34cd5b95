#include "curation/VariantEdit.h"

#include "core/DateTime.h"

VariantEdit VariantEdit::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    VariantEdit e;
    e.resultType = o.get<QString>(u"resultType");
    e.variantKey = o.get<QString>(u"variantKey");
    e.isHighlighted = o.get<bool>(u"isHighlighted");
    e.isHidden = o.get<bool>(u"isHidden");
    e.notes = o.opt<QString>(u"notes");
    e.chrom1Override = o.opt<QString>(u"chrom1Override");
    e.pos1Override = o.opt<qint64>(u"pos1Override");
    e.orientation1Override = o.opt<QString>(u"orientation1Override");
    e.chrom2Override = o.opt<QString>(u"chrom2Override");
    e.pos2Override = o.opt<qint64>(u"pos2Override");
    e.orientation2Override = o.opt<QString>(u"orientation2Override");
    e.editedBy = o.opt<QString>(u"editedBy");
    e.editedByUsername = o.opt<QString>(u"editedByUsername");
    e.editedAt = o.opt<QString>(u"editedAt");
    return e;
}

std::optional<SVCoordOverride> VariantEdit::coordOverride() const
{
    if (!chrom1Override || !pos1Override || !orientation1Override || !chrom2Override ||
        !pos2Override || !orientation2Override)
        return std::nullopt;
    return SVCoordOverride{*chrom1Override, *pos1Override, *orientation1Override,
                           *chrom2Override, *pos2Override, *orientation2Override};
}

QString VariantEdit::editedAgo(const QDateTime &now) const
{
    return core::abbreviatedRelativeTime(editedAt, now);
}
