/*
 * Supplies the product's texts from static `QStringLiteral` data, without allocating.
 */
#include "domain/commands/ProductTexts.h"

QString GetProductName() {
    return QStringLiteral("Kestrova");
}

QString GetProductTitle() {
    return QStringLiteral("Kestrova - IP Surveillance System");
}
