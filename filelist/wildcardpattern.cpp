#include "filelist/wildcardpattern.h"

#include "filelist/casefold.h"

namespace {

QString folded(const QString &text)
{
    QString result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        result[i] = QChar(char16_t(foldedNameUnit(text.at(i))));
    return result;
}

} // namespace

WildcardPattern::WildcardPattern(const QString &pattern) : m_pattern(folded(pattern))
{
    m_hasDotStar = m_pattern.endsWith(QLatin1String(".*"));
    if (m_hasDotStar)
        m_withoutDotStar = m_pattern.chopped(2);
    m_matchesEverything = m_pattern == QLatin1String("*") || m_pattern == QLatin1String("*.*");
}

bool WildcardPattern::matches(const QString &name) const
{
    if (m_matchesEverything)
        return true;
    if (matchFolded(m_pattern, name))
        return true;
    return m_hasDotStar && !name.contains(QLatin1Char('.')) && matchFolded(m_withoutDotStar, name);
}

// The usual greedy match with one point of return: after a "*", a mismatch retries the text one
// character further on. Linear in practice, and never worse than the product of both lengths. The name's
// characters are folded as they are compared: a folded copy of every name listed would cost more than the
// whole match.
bool WildcardPattern::matchFolded(const QString &pattern, const QString &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern.at(p) == QLatin1Char('?') || pattern.at(p).unicode() == foldedNameUnit(name.at(n)))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}
