// one_processor: holds the calling thread (and the threads it starts meanwhile) to the
// first processor it may run on, for as long as the object lives, so that a test can run
// many threads on one processor. Where the system cannot tell or set affinities it does
// nothing. Threads started before it keep their own affinity.
#pragma once

#if defined(__linux__)
#include <sched.h>
#endif

class one_processor {
public:
    one_processor() {
#if defined(__linux__)
        held_ = sched_getaffinity(0, sizeof old_, &old_) == 0;
        if (!held_) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &old_)) {
                CPU_SET(c, &one);
                break;
            }
        held_ = sched_setaffinity(0, sizeof one, &one) == 0;
#endif
    }
    one_processor(const one_processor&) = delete;
    one_processor& operator=(const one_processor&) = delete;
    ~one_processor() {
#if defined(__linux__)
        if (held_) sched_setaffinity(0, sizeof old_, &old_);
#endif
    }

private:
#if defined(__linux__)
    cpu_set_t old_;
    bool held_ = false;
#endif
};
