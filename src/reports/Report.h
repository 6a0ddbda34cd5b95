#pragma once
// One report of a sample as the cloud lists it. Times stay the text received;
// whoever needs an instant parses it. status is free text: "PENDING" and
// "RENDERING" (being produced), "READY" (the PDF can be fetched), "FAILED";
// any other value is kept as it comes.

#include "core/Json.h"

#include <QString>
#include <QUuid>

#include <optional>

struct Report {
    QUuid reportId;
    QUuid sampleId;
    std::optional<QString> sampleName;
    std::optional<QString> tumorType;
    QString status;
    QString templateVersion;
    QString createdAt;
    std::optional<QString> completedAt;
    std::optional<QString> errorMessage;
    std::optional<QString> ownerUsername;

    // Decoded with snake-case keys; a missing required key or a UUID that is
    // not one fails the whole decode.
    static Report fromJson(const json::Value &v);
    bool operator==(const Report &) const = default;
};
