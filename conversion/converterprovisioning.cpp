/*
 * Gives the program's pointer width in bits as text, "64" or "32".
 */
#include "conversion/converterprovisioning.h"

#include <QSysInfo>

namespace ConverterProvisioning {

QString SystemBitness()
{
    return QString::number(QSysInfo::WordSize);
}

} // namespace ConverterProvisioning
