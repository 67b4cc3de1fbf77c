#include "filelist/wildcardpattern.h"

WildcardPattern::WildcardPattern(const QString &pattern) : m_pattern(pattern.toCaseFolded())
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
    const QString folded = name.toCaseFolded();
    if (matchFolded(m_pattern, folded))
        return true;
    return m_hasDotStar && !folded.contains(QLatin1Char('.')) && matchFolded(m_withoutDotStar, folded);
}

// The usual greedy match with one point of return: after a "*", a mismatch retries the text one
// character further on. Linear in practice, and never worse than the product of both lengths.
bool WildcardPattern::matchFolded(const QString &pattern, const QString &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype starP = -1;
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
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
