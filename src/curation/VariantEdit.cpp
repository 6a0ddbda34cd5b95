/*
 * Decodes a variant edit by running the header's shared read template over a JSON object, with
 * field names looked up by index.
 */
#include "curation/VariantEdit.h"

#include "core/DateTime.h"

// The position is the index read() asks for: variantKey is 1, editedAt is 13. Moving a name
// without changing read() would fill the wrong member.
const std::array<QStringView, 14> VariantEdit::fields = {
    u"resultType",      u"variantKey",     u"isHighlighted",        u"isHidden",       u"notes",
    u"chrom1Override",  u"pos1Override",   u"orientation1Override", u"chrom2Override", u"pos2Override",
    u"orientation2Override", u"editedBy",  u"editedByUsername",     u"editedAt"};

namespace {

// Holds only a reference, so the object must outlive it; fromJson keeps it in a local until read()
// returns.
struct ObjectFields {
    const json::Object &object;
    template <class T> T required(size_t k) const { return json::required<T>(object.field(VariantEdit::fields[k])); }
    template <class T> std::optional<T> optional(size_t k) const
    {
        return json::optional<T>(object.field(VariantEdit::fields[k]));
    }
};

} // namespace

VariantEdit VariantEdit::fromJson(const json::Value &v)
{
    const json::Object o = v.toObject();
    return read(ObjectFields{o});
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
