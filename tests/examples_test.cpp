// Examples that cannot go stale. Every examples/PROGRAM-what.in, run through PROGRAM
// (with the arguments in examples/PROGRAM-what.args, separated by whitespace, when that
// file is there), gives exactly the bytes of examples/PROGRAM-what.out beside it (a
// normal run: status 0, nothing on standard error), and every shell example in
// README.md holds for the built programs: `    $ printf '...' | PROGRAM [ARG...]`
// followed by the output lines, indented
// by four spaces, up to the next blank line, and `    $ tools/compare-brackets ...` the
// same way. Limits: a printf format may use the escapes \n \t \v \f \r \\ and %% only; a
// bracket program's output, which has no newline, is shown on one line. Cost: one run
// of a program (or of the script) per example.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/wait.h>

#include "process.hpp"

namespace {

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

const std::string source_root = folder_of(folder_of(__FILE__));

struct program_info {
    std::string path;
    bool ends_with_newline;  // nearest_crossing ends each answer with one; the others write none
};

const std::map<std::string, program_info> programs = {
    {"nearest_crossing", {NEAREST_CROSSING, true}},
    {"brackets_brute", {BRACKETS_BRUTE, false}},
    {"brackets_dp", {BRACKETS_DP, false}},
    {"brackets_greedy", {BRACKETS_GREEDY, false}},
};

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "brackets_dp-nested.in" -> "brackets_dp"; "" when the name has no program prefix.
std::string program_of(const std::string& name) {
    size_t dash = name.find('-');
    return dash == std::string::npos ? "" : name.substr(0, dash);
}

const std::string examples = source_root + "/examples";

TEST(examples, every_input_has_its_output_and_program) {
    std::set<std::string> names = files_in(examples);
    std::set<std::string> inputs;
    for (const std::string& name : names)
        if (ends_with(name, ".in")) inputs.insert(name.substr(0, name.size() - 3));
    ASSERT_FALSE(inputs.empty()) << "no examples/*.in under " << examples;
    for (const std::string& stem : inputs) {
        EXPECT_TRUE(names.count(stem + ".out")) << "examples/" << stem << ".in has no .out";
        EXPECT_TRUE(programs.count(program_of(stem))) << "examples/" << stem << ".in names no program";
    }
    for (const std::string& name : names) {
        if (ends_with(name, ".out") || ends_with(name, ".args")) {
            std::string stem = name.substr(0, name.rfind('.'));
            EXPECT_TRUE(inputs.count(stem)) << "examples/" << name << " has no .in";
        }
    }
}

TEST(examples, outputs_are_what_the_programs_write) {
    for (const std::string& name : files_in(examples)) {
        if (!ends_with(name, ".in")) continue;
        std::string stem = name.substr(0, name.size() - 3);
        auto prog = programs.find(program_of(stem));
        std::string input, want;
        if (prog == programs.end() || !read_file(examples + "/" + stem + ".out", want)) continue;
        ASSERT_TRUE(read_file(examples + "/" + name, input)) << name;
        run_options opt;
        std::string args;
        if (read_file(examples + "/" + stem + ".args", args)) {
            std::istringstream words(args);
            for (std::string w; words >> w;) opt.args.push_back(w);
        }
        run_result r = run_program(prog->second.path, input, opt);
        EXPECT_EQ(r.out, want) << "examples/" << name;
        EXPECT_EQ(r.err, "") << "examples/" << name;
        EXPECT_EQ(r.status, 0) << "examples/" << name;
    }
}

// One shell example of README.md: the command after "$ " and the lines shown below it.
struct shell_example {
    int line = 0;  // of the command, counted from 1
    std::string command;
    std::vector<std::string> shown;
};

std::vector<shell_example> readme_examples() {
    std::string text;
    EXPECT_TRUE(read_file(source_root + "/README.md", text));
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::vector<shell_example> found;
    const std::string prompt = "    $ ", indent = "    ";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, prompt.size(), prompt) != 0) continue;
        shell_example e;
        e.line = static_cast<int>(i) + 1;
        e.command = lines[i].substr(prompt.size());
        for (size_t j = i + 1; j < lines.size() && lines[j].compare(0, indent.size(), indent) == 0 &&
                               lines[j].compare(0, prompt.size(), prompt) != 0;
             ++j)
            e.shown.push_back(lines[j].substr(indent.size()));
        found.push_back(e);
    }
    return found;
}

// The bytes printf writes for a format without conversions; false on anything else.
bool printf_bytes(const std::string& format, std::string& bytes) {
    static const std::map<char, char> escapes = {{'n', '\n'}, {'t', '\t'}, {'v', '\v'},
                                                 {'f', '\f'}, {'r', '\r'}, {'\\', '\\'}};
    bytes.clear();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '\\' || c == '%') {
            if (i + 1 == format.size()) return false;
            char next = format[++i];
            if (c == '%' && next == '%') {
                bytes += '%';
                continue;
            }
            auto e = escapes.find(next);
            if (c == '%' || e == escapes.end()) return false;
            bytes += e->second;
        } else {
            bytes += c;
        }
    }
    return true;
}

std::string joined(const std::vector<std::string>& lines, bool final_newline) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() || final_newline ? "\n" : "");
    return s;
}

// Standard output and standard error of a shell command run in the source folder.
std::string shell_output(const std::string& command, int& status) {
    setenv("BRACKETS_BIN", folder_of(BRACKETS_BRUTE).c_str(), 1);
    return run_shell("cd '" + source_root + "' && " + command + " 2>&1", status);
}

TEST(readme, shell_examples_hold) {
    std::set<std::string> seen;
    for (const shell_example& e : readme_examples()) {
        SCOPED_TRACE("README.md line " + std::to_string(e.line) + ": " + e.command);
        EXPECT_FALSE(e.shown.empty()) << "an example with no output shown";
        const std::string script = "tools/compare-brackets ";
        if (e.command.compare(0, script.size(), script) == 0) {
            int status = 0;
            EXPECT_EQ(shell_output("sh " + e.command, status), joined(e.shown, true));
            EXPECT_EQ(status, 0);
            seen.insert("compare-brackets");
            continue;
        }
        // printf 'FORMAT' | PROGRAM [ARG...]
        const std::string head = "printf '", pipe = "' | ";
        size_t end = e.command.find(pipe);
        ASSERT_TRUE(e.command.compare(0, head.size(), head) == 0 && end != std::string::npos)
            << "an example of a form this test does not know";
        std::istringstream words(e.command.substr(end + pipe.size()));
        std::string input, name;
        run_options opt;
        words >> name;
        for (std::string w; words >> w;) opt.args.push_back(w);
        ASSERT_TRUE(printf_bytes(e.command.substr(head.size(), end - head.size()), input))
            << "a printf format with an escape this test does not know";
        auto prog = programs.find(name);
        ASSERT_NE(prog, programs.end()) << "no program " << name;
        run_result r = run_program(prog->second.path, input, opt);
        EXPECT_EQ(r.out, joined(e.shown, prog->second.ends_with_newline || !opt.args.empty()));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        seen.insert(name);
    }
    // A README without an example of a program, or a parse that found none, shows here.
    for (const char* name :
         {"nearest_crossing", "brackets_brute", "brackets_dp", "brackets_greedy", "compare-brackets"})
        EXPECT_TRUE(seen.count(name)) << "README.md shows no example of " << name;
}

}  // namespace
