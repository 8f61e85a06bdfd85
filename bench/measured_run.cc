// Runs a program and writes what it cost: the processor time (user and system, in microseconds)
// and the peak resident memory (in kilobytes) of the program and of every process that it
// waited for, such as hofrepair's hofcmd. Small on purpose: a program started from it takes over
// its memory at the start, so that its own peak stays below the program's.
//
//   measured_run OUT PROGRAM [ARG...]
//
// OUT gets one line, "CPU_MICROSECONDS PEAK_KILOBYTES". Exits with the program's status.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measured_run OUT PROGRAM [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 2;  // no child to wait for (SIGCHLD ignored, say): no figure
  }
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%lld %ld\n", cpu, usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
