// Stands in for the photo decoder where a test needs one that fails in a given way. A photo whose content
// begins with "abort" makes it end by SIGABRT before it tells anything; any other file is no HEIF picture to
// it ("NOTH" on its control socket, descriptor 3), so the converter reads that file itself.
#include <cstdlib>
#include <cstring>

#include <unistd.h>

int main()
{
    char start[5] = {};
    if (::read(STDIN_FILENO, start, sizeof start) == ssize_t(sizeof start) &&
        std::memcmp(start, "abort", sizeof start) == 0)
        std::abort();
    static const char notHeif[8] = {'N', 'O', 'T', 'H', 0, 0, 0, 0};
    return ::write(3, notHeif, sizeof notHeif) == ssize_t(sizeof notHeif) ? 0 : 1;
}
