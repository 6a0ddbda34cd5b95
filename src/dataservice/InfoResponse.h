#pragma once
// The metadata of one contact-map source, as the genome data service answers
// GET info. The source opener hands it to the view model, which copies what it
// needs; nobody keeps the record afterwards.

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

struct InfoResponse {
    std::vector<qint64> resolutions;               // bin sizes in bp, in the service's order
    QStringList chromosomes;                       // in the service's order
    std::optional<QString> assembly;
    std::map<QString, qint64> chromsizes;          // bp per chromosome
    std::optional<QStringList> normalizations;
    std::optional<double> avgLinkageMeanAtRef;
    std::optional<qint64> avgLinkageRefRes;
    std::optional<QString> cache;                  // carried, not interpreted

    // Keys are read exactly as written on the wire, never converted.
    static InfoResponse fromJson(const json::Value &v);
    QJsonValue toJson() const;
};
