// system: the few things the programs ask of the operating system, in one place, so
// that nothing else in them depends on which system it is: reading standard input,
// whether a stream is a terminal, byte-exact standard streams, and the system's words
// for an error number. POSIX systems and Windows (MinGW-w64); not part of the installed
// library. Cost: one system call each.
#pragma once

#include <cstddef>

namespace sys {

// Whether this is Windows, where a few conventions differ ("/?" asks for the usage).
#if defined(_WIN32)
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

// Makes the file at path standard input, for reading only, in place of what it was;
// 0, or the error number of the failure (a directory is refused with EISDIR, so that
// its name is in the message rather than a failed read's).
int open_stdin(const char* path);

// Opens the file at path for reading only, as a descriptor of its own (*fd), binary;
// 0, or the error number of the failure (a directory refused with EISDIR, as above).
// read_file, file_size_hint and close_file take it, on any thread.
int open_file(const char* path, int* fd);
long read_file(int fd, char* buf, std::size_t cap, int* error);
std::size_t file_size_hint(int fd);
void close_file(int fd);

// Puts the three standard streams in binary mode where the system has another (Windows
// translates line ends and takes byte 0x1A for the end of the input in text mode), so
// that every byte is read and written as it is. Call before any I/O.
void binary_stdio();

// When standard input is a pipe, asks the system for a pipe buffer of 1 MiB, a
// reader's block (Linux, within /proc/sys/fs/pipe-max-size, 1 MiB unless changed; on
// other systems, or refused, the pipe stays as it is): with the usual 64 KiB each read
// took that much, and the writer and the reader took turns hundreds of times for a
// large input, each waiting on the other. What is read, and when, is the same.
void widen_stdin_pipe();

// The same for standard output: the answers of many cheap queries (26 MB for a million)
// went into a 64 KiB pipe, the program waiting on its reader every 64 KiB, a tenth of
// such a run. What is written, and when, is the same.
void widen_stdout_pipe();

// One read of up to cap bytes from standard input into buf, retried when a signal
// interrupts it: the count read, 0 at the end of the input, or -1 with the error
// number in *error.
long read_stdin(char* buf, std::size_t cap, int* error);

// The bytes left to read on standard input when it is a regular file (its size less
// the offset read up to), so that a reader can size its buffer once; 0 when it is
// anything else or the system cannot tell. A hint only: the file may change meanwhile.
std::size_t stdin_size_hint();

// Whether standard error is a terminal that takes the progress line's control
// sequences (carriage return, erase to the end of the line).
bool stderr_is_terminal();

// Whether standard output is a terminal (a reader waiting for each line), and whether
// it is the very terminal that standard error is, where a progress line is drawn.
bool stdout_is_terminal();
bool stdout_on_stderr_terminal();

// For a status line on standard error: from the first call on, a signal that ends the
// program and can be caught (interrupt, quit, hang-up, termination, a closed pipe, a
// timer, a limit, a fault; those left at their default at the time) first writes erase
// there while shown is true, then ends the program as the signal would have. erase must stay valid. Where there is no progress line (Windows),
// nothing.
void erase_on_signal(const char* erase, bool shown);

// Why a write to standard output just failed, on the thread that tried it: errno (EIO
// when the C library left it 0), or on Windows, for a pipe whose reader has gone away,
// Windows' own error for that (as a negative number), which the C runtime would give
// as "Invalid argument" or not at all.
int write_error();

// The system's words for an error number, as strerror gives them, or for a negative
// one from write_error, Windows' own (FormatMessage's, without the final period).
const char* error_text(int err);

// How many processors this process may run on: on Linux those of its affinity mask,
// which taskset, cpusets and container limits narrow; elsewhere (or when the mask
// cannot be read) all that the system has. At least 1.
int cores();

}  // namespace sys
