#pragma once

#include <QProcessEnvironment>

// The environment the run's children (the decoder and the converter) start with.
namespace ChildEnvironment {

// The environment given (an empty one: this process's own), with glibc's malloc asked to back its larger
// blocks with transparent huge pages: each child fills a few hundred megabytes that it touches once, and with
// 2 MB pages it takes about an eighth of the page faults, for the same output. A choice already made in
// GLIBC_TUNABLES about huge pages for malloc is kept; its other tunables stay as they are.
QProcessEnvironment withHugePageMalloc(QProcessEnvironment environment);

} // namespace ChildEnvironment
