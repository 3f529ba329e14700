// Runs dbf_read_check.py, which reads tables with dbfread, an independent dBase reader, and
// checks them against what a JSON file lists. For the tests built with ORVANE_TESTS_SOURCE.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

struct DbfReadCheck {
    int Code;           // the script's exit code: 0 all agree, 77 dbfread is missing, -1 not run
    std::string Output; // what it printed
};

inline DbfReadCheck RunDbfReadCheck(const std::string &Python, const std::string &ExpectedJson)
{
    const std::string command = Python + " " ORVANE_TESTS_SOURCE "/dbf_read_check.py " + ExpectedJson + " 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, "could not run " + command};
    std::string output;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
