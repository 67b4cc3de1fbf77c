/*
 * Returns a copy of the given environment whose GLIBC_TUNABLES also asks glibc's malloc for huge
 * pages, unless a setting for that tunable is already there.
 */
#include "conversion/childenvironment.h"

namespace {

const QString Tunables = QStringLiteral("GLIBC_TUNABLES");
const QString HugePages = QStringLiteral("glibc.malloc.hugetlb");

} // namespace

namespace ChildEnvironment {

QProcessEnvironment withHugePageMalloc(QProcessEnvironment environment)
{
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    const QString tunables = environment.value(Tunables);
    const QStringList settings = tunables.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &setting : settings) {
        // Only the name before "=" is compared, so an existing "glibc.malloc.hugetlb=0" is also
        // kept unchanged.
        if (setting.section(QLatin1Char('='), 0, 0) == HugePages)
            return environment;
    }
    // For example, "a=1::b=2" becomes "a=1:b=2:glibc.malloc.hugetlb=1", because empty parts were
    // dropped by the split.
    environment.insert(Tunables,
                       (settings + QStringList{HugePages + QStringLiteral("=1")}).join(QLatin1Char(':')));
    return environment;
}

} // namespace ChildEnvironment
