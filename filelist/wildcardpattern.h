#pragma once

#include <QString>

// A file-name wildcard as file dialogs and folder listings use it: "*" stands for any run of characters,
// "?" for exactly one, every other character for itself without regard to case. A trailing ".*" also
// matches a name without any extension, so "*.*" matches every name, also one without a dot.
class WildcardPattern
{
public:
    explicit WildcardPattern(const QString &pattern);

    bool matches(const QString &name) const;

private:
    // Matches a folded pattern against a name as it is.
    static bool matchFolded(const QString &pattern, const QString &name);

    QString m_pattern;        // case-folded
    QString m_withoutDotStar; // the pattern less a trailing ".*", or empty when it has none
    bool m_hasDotStar = false;
    bool m_matchesEverything = false;
};
