// Stands in for the photo decoder to measure it: runs the program named by QUILLMOOR_PEAK_PROGRAM with this
// one's arguments and descriptors, writes its peak resident memory in bytes to the file named by
// QUILLMOOR_PEAK_RECORD, and ends as the program ended.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int, char **argv)
{
    const char *program = std::getenv("QUILLMOOR_PEAK_PROGRAM");
    const char *record = std::getenv("QUILLMOOR_PEAK_RECORD");
    if (!program || !record)
        return 2;
    const pid_t child = fork();
    if (child == 0) {
        argv[0] = const_cast<char *>(program);
        execv(program, argv);
        _exit(127);
    }
    // The photo, the pixel pipe and the control socket are the program's alone: their ends close with it.
    for (const int descriptor : {0, 1, 3})
        close(descriptor);
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (FILE *file = std::fopen(record, "w")) {
        std::fprintf(file, "%ld\n", usage.ru_maxrss * 1024L);
        std::fclose(file);
    }
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
