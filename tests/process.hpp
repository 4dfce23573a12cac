// Runs one of the built programs as a child process with a given standard input and
// collects its standard output, standard error and exit status, so that tests see
// exactly the bytes a caller would.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#if defined(__linux__)
#include <sys/personality.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

struct run_result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

struct run_options {
    std::string stdout_path;  // when set, standard output goes to this file instead of a pipe
    bool stdout_closed = false;  // standard output is a pipe nobody reads: writes raise SIGPIPE
    long address_space = 0;   // when set, RLIMIT_AS of the child in bytes
    int timeout_seconds = 600;
    std::vector<std::string> args;  // command-line arguments after the program's name
    std::string stdin_path;         // when set, standard input comes from this file
    // When set, RLIMIT_STACK of the child in bytes; it then starts with address
    // randomisation off (or, where the system refuses that, 8 KiB more stack, the most
    // that the random offset of the stack's top takes) and with environment alone.
    long stack = 0;
    std::vector<std::string> environment;
};

// Programs start some fifty times slower under an emulator, so the campaigns that run a
// program thousands of times run a fifth of their instances there, as a sample of the
// other platform; the release run on this machine covers them all. So do the tests built
// for the other machine (CAB_EMULATED_TESTS), which run under the emulator themselves.
inline int emulated_share(int full) {
#if defined(CAB_PROGRAM_LAUNCHER) || defined(CAB_EMULATED_TESTS)
    return full / 5 > 0 ? full / 5 : 1;
#else
    return full;
#endif
}

// Processes start and run far slower under the sanitizers too, so the seeded random
// campaigns run a share of their instances there as well.
inline int stress_count(int full) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return full / 5 > 0 ? full / 5 : 1;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return full / 5 > 0 ? full / 5 : 1;
#else
    return emulated_share(full);
#endif
#else
    return emulated_share(full);
#endif
}

// Programs built for another machine run under an emulator: the build then names its
// command's words, as C string literals, in CAB_PROGRAM_LAUNCHER, and each run starts it
// with the program's path and arguments after them.
inline std::vector<std::string> program_command(const std::string& program, const std::vector<std::string>& args) {
#ifdef CAB_PROGRAM_LAUNCHER
    std::vector<std::string> words = {CAB_PROGRAM_LAUNCHER};
#else
    std::vector<std::string> words;
#endif
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

// Whether the programs under test are Windows programs (run under wine): the system's
// words for an error are then Windows' own, and a closed pipe is no signal there.
inline bool programs_on_windows() {
#ifdef CAB_PROGRAMS_ON_WINDOWS
    return true;
#else
    return false;
#endif
}

// The message "PREFIX: REASON\n" where the system words REASON: exactly so on POSIX
// systems, and any one-line reason of Windows' own there.
inline bool system_message(const std::string& err, const std::string& prefix, const std::string& reason) {
    if (!programs_on_windows()) return err == prefix + ": " + reason + "\n";
    return err.size() > prefix.size() + 3 && err.compare(0, prefix.size() + 2, prefix + ": ") == 0 &&
           err.back() == '\n' && err.find('\n') == err.size() - 1;
}

inline run_result run_program(const std::string& program, const std::string& input,
                              const run_options& opt = {}) {
    signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not kill the test
    // Built before the fork: the child of a threaded test should not allocate.
    const std::vector<std::string> words = program_command(program, opt.args);
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : opt.environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        if (!opt.stdin_path.empty()) {
            int fd = open(opt.stdin_path.c_str(), O_RDONLY);
            if (fd < 0) _exit(127);
            dup2(fd, 0);
            close(fd);
        }
        if (opt.stdout_path.empty()) {
            dup2(out[1], 1);
        } else {
            int fd = open(opt.stdout_path.c_str(), O_WRONLY);
            if (fd < 0) _exit(127);
            dup2(fd, 1);
            close(fd);
        }
        dup2(err[1], 2);
        if (opt.stdout_closed) {
            int dead[2];
            if (pipe(dead) == 0) {
                close(dead[0]);
                dup2(dead[1], 1);
                close(dead[1]);
            }
        }
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (opt.address_space > 0) {
            rlimit lim{static_cast<rlim_t>(opt.address_space),
                       static_cast<rlim_t>(opt.address_space)};
            setrlimit(RLIMIT_AS, &lim);
        }
        signal(SIGPIPE, SIG_DFL);
        if (opt.stack > 0) {
            rlim_t stack = static_cast<rlim_t>(opt.stack);
#if defined(__linux__)
            if (personality(PER_LINUX | ADDR_NO_RANDOMIZE) == -1) stack += 8192;
#else
            stack += 8192;
#endif
            rlimit lim{stack, stack};
            setrlimit(RLIMIT_STACK, &lim);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // A launcher is looked up on PATH; a program is run by its path.
        if (words.size() > opt.args.size() + 1)
            execvp(argv[0], argv.data());
        else
            execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    run_result r;
    size_t sent = 0;
    int to_child = in[1];
    if (input.empty()) {
        close(to_child);
        to_child = -1;
    }
    bool out_open = true, err_open = true;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<char> buf(1 << 16);
    while (out_open || err_open || to_child >= 0) {
        pollfd fds[3];
        int nfds = 0;
        if (out_open) fds[nfds++] = {out[0], POLLIN, 0};
        if (err_open) fds[nfds++] = {err[0], POLLIN, 0};
        if (to_child >= 0) fds[nfds++] = {to_child, POLLOUT, 0};
        int ready = poll(fds, static_cast<nfds_t>(nfds), 1000);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec > opt.timeout_seconds) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        for (int i = 0; i < nfds; ++i) {
            if (!fds[i].revents) continue;
            int fd = fds[i].fd;
            if (fd == to_child) {
                ssize_t w = write(fd, input.data() + sent, input.size() - sent);
                if (w > 0) sent += static_cast<size_t>(w);
                if ((w < 0 && errno != EAGAIN) || sent == input.size()) {
                    close(to_child);
                    to_child = -1;
                }
                continue;
            }
            ssize_t got = read(fd, buf.data(), buf.size());
            if (got > 0) {
                (fd == out[0] ? r.out : r.err).append(buf.data(), static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                (fd == out[0] ? out_open : err_open) = false;
            }
        }
    }
    if (to_child >= 0) close(to_child);
    close(out[0]);
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Standard output of a shell command (what its redirections leave of it); status its
// exit status, or -1 when it did not exit.
inline std::string run_shell(const std::string& command, int& status) {
    std::string out;
    status = -1;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
    int st = pclose(pipe);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}
