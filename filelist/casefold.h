#pragma once

#include <QChar>

// File names compared without regard to case (wildcards, listing order): each UTF-16 unit folded on its
// own, as the photos' own file systems compare names. Plain ASCII, nearly every name, takes a short way.
inline char32_t foldedNameUnit(QChar unit)
{
    const char16_t code = unit.unicode();
    if (code < 128)
        return code >= u'A' && code <= u'Z' ? char32_t(code + (u'a' - u'A')) : char32_t(code);
    return QChar::toCaseFolded(char32_t(code));
}
