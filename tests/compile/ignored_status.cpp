// Compiled, never run, by the test nodiscard.ignored_status_warns: a status dropped on
// the floor must draw the compiler's warning, as the pattern stays '?' by '?' when
// complete_dp refuses it.
#include <string>

#include <cab/brackets_dp.hpp>

int main() {
    std::string pattern(40000, '?');
    cab::complete_dp(pattern);
    return pattern[0] == '?';
}
