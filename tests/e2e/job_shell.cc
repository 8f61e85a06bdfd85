// hof_job_shell: a test tool that runs one program as a job-control shell runs a job, so that
// the end-to-end tests can stop and continue it as an operator does from a shell.
//
//   hof_job_shell PROGRAM [ARGUMENT...]
//
// It must be the leader of a session whose controlling terminal is its standard input. The
// program runs in a process group of its own that is the terminal's foreground group. When the
// program stops, the shell takes the terminal back and writes "[job stopped]" on it, as a
// shell's prompt would; on SIGUSR1 ("fg") it gives the terminal to the program again and
// continues it, and on SIGUSR2 ("bg") it continues it in the background, keeping the terminal. When
// the program ends, the shell ends with its status (its exit code, or 128 + the signal that ended
// it).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t g_bring_to_foreground = 0;
volatile sig_atomic_t g_continue_in_background = 0;

void on_foreground_request(int) { g_bring_to_foreground = 1; }
void on_background_request(int) { g_continue_in_background = 1; }

void say(const char* text) {
  [[maybe_unused]] const ssize_t written = write(STDIN_FILENO, text, std::strlen(text));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // As a shell: its own changes of the terminal's foreground must not stop it.
  for (int number : {SIGTTOU, SIGTTIN, SIGTSTP}) signal(number, SIG_IGN);
  struct sigaction request {};
  request.sa_handler = on_foreground_request;
  sigemptyset(&request.sa_mask);
  sigaction(SIGUSR1, &request, nullptr);
  request.sa_handler = on_background_request;
  sigaction(SIGUSR2, &request, nullptr);

  const pid_t job = fork();
  if (job < 0) return 2;
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpgrp());
    for (int number : {SIGTTOU, SIGTTIN, SIGTSTP, SIGUSR1, SIGUSR2}) signal(number, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(job, job);
  tcsetpgrp(STDIN_FILENO, job);

  for (;;) {
    int status = 0;
    const pid_t done = waitpid(job, &status, WUNTRACED);
    if (done < 0 && errno != EINTR) return 2;
    if (g_bring_to_foreground != 0) {
      g_bring_to_foreground = 0;
      tcsetpgrp(STDIN_FILENO, job);
      kill(-job, SIGCONT);
    }
    if (g_continue_in_background != 0) {
      g_continue_in_background = 0;
      kill(-job, SIGCONT);
    }
    if (done != job) continue;
    if (WIFSTOPPED(status)) {
      tcsetpgrp(STDIN_FILENO, getpgrp());
      say("\r\n[job stopped]\r\n");
    } else if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      return 128 + WTERMSIG(status);
    }
  }
}
