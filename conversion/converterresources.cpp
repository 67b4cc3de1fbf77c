/*
 * Reads a numbered CUSTOM resource from the resources compiled into the program, or throws
 * StepFailure naming the number when none opens.
 */
#include "conversion/converterresources.h"

#include "conversion/conversiontexts.h"
#include "foundation/errortrap.h"

#include <QFile>

QByteArray EmbeddedConverterResources::LoadResData(int number) const
{
    QFile resource(QStringLiteral(":/CUSTOM/%1").arg(number));
    if (!resource.open(QIODevice::ReadOnly))
        throw StepFailure(ConversionTexts::ResourceNotFound.arg(number));
    return resource.readAll();
}
