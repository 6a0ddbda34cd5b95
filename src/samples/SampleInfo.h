#pragma once
// The record of one cloud sample as GET /db/sample/{id} serves it: its name,
// report, the user's rights, free-form metadata, file locations and result
// tables. Its keys are used exactly as sent ("sample-name", "snv_indel"), so it
// is decoded with the raw decoder. A missing or mistyped required value
// anywhere fails the whole record; unknown keys are ignored.

#include "samples/AnyCodable.h"

#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

// A request field's three states when wrapped in std::optional: absent (the key
// is left out), explicitly empty (the key with null) and a value.
template <class T> struct ExplicitOptional {
    std::optional<T> value;

    static ExplicitOptional cleared() { return ExplicitOptional{std::nullopt}; }
    static ExplicitOptional set(T v) { return ExplicitOptional{std::move(v)}; }

    QJsonValue toJson() const
    {
        return value ? json::toValue(*value) : QJsonValue(QJsonValue::Null);
    }
    bool operator==(const ExplicitOptional &) const = default;
};

struct SampleFileRef {
    QString path;
    std::optional<AnyCodable::Map> metadata;

    static SampleFileRef fromJson(const json::Value &v);
    QJsonValue toJson() const;
    bool operator==(const SampleFileRef &) const = default;
};

struct SampleFiles {
    std::optional<SampleFileRef> svs;
    std::optional<SampleFileRef> mcool;
    std::optional<SampleFileRef> bam;
    std::optional<SampleFileRef> bai;
    std::optional<SampleFileRef> fa;
    std::optional<SampleFileRef> fai;
    std::optional<SampleFileRef> cnv;
    std::optional<SampleFileRef> cnvi;

    static SampleFiles fromJson(const json::Value &v);
    QJsonValue toJson() const;
    bool operator==(const SampleFiles &) const = default;
};

struct VariantTable {
    QList<QString> header; // column names, in display order
    QList<TableRow> data;  // a row's index here is its index everywhere

    // Rows hold exactly the keys sent; each column name is one shared string.
    static VariantTable fromJson(const json::Value &v);
    QJsonValue toJson() const;
    bool operator==(const VariantTable &) const = default;
};

struct SampleResults {
    std::optional<VariantTable> cnv;
    std::optional<VariantTable> snvIndel; // "snv_indel"
    std::optional<VariantTable> svs;

    static SampleResults fromJson(const json::Value &v);
    QJsonValue toJson() const;
    bool operator==(const SampleResults &) const = default;
};

struct SampleInfo {
    QString sampleName;
    QString reportId;
    QString reportDate; // as sent, not parsed
    std::optional<bool> isEditableRaw;
    std::optional<bool> isOwnerRaw;
    std::optional<AnyCodable::Map> metadata; // the tumour type is under "Tumor Type"
    SampleFiles files;
    SampleResults results;

    static SampleInfo fromJson(const json::Value &v);
    // Required fields always, optional ones only when present (never null).
    QJsonValue toJson() const;
    bool operator==(const SampleInfo &) const = default;

    // A copy with an edit applied: the new name when given; the tumour type
    // left alone (absent), removed (explicitly empty) or set, an empty text
    // included. The copy's metadata is always present.
    SampleInfo withTumorType(std::optional<QString> name,
                             std::optional<ExplicitOptional<QString>> tumorType) const;

    // Decodes the reply bytes of GET /db/sample/{id} in one pass, without Qt's
    // JSON tree: the way to read a sample request's answer.
    static SampleInfo decode(const QByteArray &bytes);
};
