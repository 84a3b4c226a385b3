/*
 * Turns a dependency type into its two-letter code; whatever is not one of the first three cases
 * becomes "SF".
 */
#include "modules/sequence/export/xml_text.h"

namespace kvq {

QString depTypeName(DepType type)
{
    switch (type) {
    case DepType::fs:
        return QStringLiteral("FS");
    case DepType::ss:
        return QStringLiteral("SS");
    case DepType::ff:
        return QStringLiteral("FF");
    case DepType::sf:
        break;
    }
    return QStringLiteral("SF");
}

} // namespace kvq
