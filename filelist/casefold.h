#pragma once

#include <QChar>

// File names compared without regard to case, each UTF-16 unit on its own, as the photos' own file systems
// compare names. Plain ASCII, nearly every name, takes a short way.

// Whether two names are the same name (wildcards): each unit folded.
inline char32_t foldedNameUnit(QChar unit)
{
    const char16_t code = unit.unicode();
    if (code < 128)
        return code >= u'A' && code <= u'Z' ? char32_t(code + (u'a' - u'A')) : char32_t(code);
    return QChar::toCaseFolded(char32_t(code));
}

// Which name comes first (listing order): each unit upper-cased, as NTFS sorts a folder's names. So "_",
// "[", "\" and "`" come after the letters, which a lower-cased comparison would put before them.
inline char32_t upcasedNameUnit(QChar unit)
{
    const char16_t code = unit.unicode();
    if (code < 128)
        return code >= u'a' && code <= u'z' ? char32_t(code - (u'a' - u'A')) : char32_t(code);
    return QChar::toUpper(char32_t(code));
}
