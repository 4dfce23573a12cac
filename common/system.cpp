// The programs' system calls; see system.hpp. The only source of the programs with code
// for one system or another.
#include "common/system.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace sys {

#if defined(_WIN32)

void binary_stdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void widen_stdin_pipe() {}

void widen_stdout_pipe() {}

int open_file(const char* path, int* out) {
    int fd = _open(path, _O_RDONLY | _O_BINARY);
    if (fd < 0) return errno;
    struct _stat64 st;
    if (_fstat64(fd, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        _close(fd);
        return EISDIR;
    }
    *out = fd;
    return 0;
}

void close_file(int fd) { _close(fd); }

int open_stdin(const char* path) {
    int fd = -1;
    int err = open_file(path, &fd);
    if (err) return err;
    if (_dup2(fd, 0) != 0) err = errno;
    _close(fd);
    if (!err) _setmode(0, _O_BINARY);
    return err;
}

long read_file(int fd, char* buf, std::size_t cap, int* error) {
    // _read takes an unsigned int count; larger buffers are read in part, as a pipe
    // hands over less than asked anyway.
    unsigned int want = cap > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(cap);
    for (;;) {
        int got = _read(fd, buf, want);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

std::size_t file_size_hint(int fd) {
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return 0;
    long long at = _lseeki64(fd, 0, SEEK_CUR);
    if (at < 0 || at >= st.st_size) return 0;
    return static_cast<std::size_t>(st.st_size - at);
}

// A Windows console draws the progress line's control sequences only when asked to,
// and a terminal emulator behind a pipe cannot be told from a pipe: no progress line.
bool stderr_is_terminal() { return false; }

bool stdout_is_terminal() { return _isatty(1) != 0; }

bool stdout_on_stderr_terminal() { return false; }

void erase_on_signal(const char*, bool) {}

#else

void binary_stdio() {}

void widen_stdin_pipe() {
#if defined(__linux__) && defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    const int want = 1 << 20;
    struct stat st;
    if (fstat(0, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int size = fcntl(0, F_GETPIPE_SZ);
    if (size >= 0 && size < want) fcntl(0, F_SETPIPE_SZ, want);
#endif
}

void widen_stdout_pipe() {
#if defined(__linux__) && defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
    const int want = 1 << 20;
    struct stat st;
    if (fstat(1, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int size = fcntl(1, F_GETPIPE_SZ);
    if (size >= 0 && size < want) fcntl(1, F_SETPIPE_SZ, want);
#endif
}

int open_file(const char* path, int* out) {
    int fd;
    do fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        return EISDIR;
    }
    *out = fd;
    return 0;
}

void close_file(int fd) { close(fd); }

int open_stdin(const char* path) {
    int fd = -1;
    int err = open_file(path, &fd);
    if (err) return err;
    if (fd != 0 && dup2(fd, 0) < 0) err = errno;
    if (fd != 0) close(fd);
    return err;
}

long read_file(int fd, char* buf, std::size_t cap, int* error) {
    for (;;) {
        ssize_t got = read(fd, buf, cap);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        *error = errno;
        return -1;
    }
}

std::size_t file_size_hint(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= st.st_size) return 0;
    return static_cast<std::size_t>(st.st_size - at);
}

bool stderr_is_terminal() { return isatty(2) != 0; }

bool stdout_is_terminal() { return isatty(1) != 0; }

bool stdout_on_stderr_terminal() {
    struct stat out, err;
    return isatty(1) && isatty(2) && fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_rdev == err.st_rdev;
}

namespace {

// What the handler writes; set before any handler is installed, and only then.
const char* erase_text = nullptr;
std::size_t erase_length = 0;
std::atomic<bool> erase_shown{false};

void erase_and_end(int sig) {
    if (erase_shown.load()) {
        ssize_t written = write(2, erase_text, erase_length);
        (void)written;
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void erase_on_signal(const char* erase, bool shown) {
    if (!erase_text) {
        erase_text = erase;
        erase_length = std::strlen(erase);
        // Every signal whose default action ends the program and that can be caught,
        // where the program has left it at that default (a sanitizer's own handler, or
        // a signal ignored when the program started, stays as it is): those sent to it
        // (SIGQUIT from Ctrl-\ among them), limits reached, and faults of its own.
        int ending[96] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                          SIGVTALRM, SIGPROF, SIGABRT, SIGBUS, SIGFPE, SIGILL,  SIGSEGV, SIGSYS,  SIGTRAP};
        int count = 19;
#if defined(SIGPOLL)
        ending[count++] = SIGPOLL;
#endif
#if defined(SIGPWR)
        ending[count++] = SIGPWR;
#endif
#if defined(SIGSTKFLT)
        ending[count++] = SIGSTKFLT;
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
        for (int sig = SIGRTMIN; sig <= SIGRTMAX && count < 96; ++sig) ending[count++] = sig;
#endif
        for (int k = 0; k < count; ++k) {
            const int sig = ending[k];
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction act {};
            act.sa_handler = erase_and_end;
            sigemptyset(&act.sa_mask);
            sigaction(sig, &act, nullptr);
        }
    }
    erase_shown.store(shown);
}

#endif

long read_stdin(char* buf, std::size_t cap, int* error) { return read_file(0, buf, cap, error); }

std::size_t stdin_size_hint() { return file_size_hint(0); }

#if defined(_WIN32)

// A write into a pipe whose reader has gone fails with ERROR_NO_DATA on Windows
// (wine: ERROR_PIPE_NOT_CONNECTED), which the C runtime turns into EINVAL, or, once
// the stream has failed, into nothing; and the runtime does not always leave the error
// for GetLastError. A pipe has no other cause of failure for a write, so any of these
// on a pipe is that one, worded by Windows for ERROR_NO_DATA: the same words from
// every program and every kind of write.
int write_error() {
    const DWORD last = GetLastError();
    const int err = errno;
    bool gone = last == ERROR_NO_DATA || last == ERROR_PIPE_NOT_CONNECTED || last == ERROR_BROKEN_PIPE;
    if (!gone && (err == EINVAL || err == EPIPE || err == 0))
        gone = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE;
    if (gone) return -static_cast<int>(ERROR_NO_DATA);
    return err ? err : EIO;
}

const char* error_text(int err) {
    if (err >= 0) return std::strerror(err);
    // Called once, for the one message of a run.
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(-err), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
    if (n == 0) std::snprintf(text, sizeof text, "Windows error %ld", static_cast<long>(-err));
    else text[n] = 0;
    return text;
}

#else

int write_error() { return errno ? errno : EIO; }

const char* error_text(int err) { return std::strerror(err); }

#endif

int cores() {
#if defined(__linux__) && defined(CPU_COUNT)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace sys
