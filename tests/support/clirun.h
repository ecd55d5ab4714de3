#pragma once
// picmetra-cli as a user runs it: a real process without a display, its exit status, standard
// output and standard error.

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace pm::test {

struct CliRun {
    int status;
    std::string out;
    std::string err;
};

// `errFile` is a scratch file for standard error.
inline CliRun runCli(const std::string& cli, const std::string& args, const std::string& errFile) {
    const std::string cmd = "env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY " + cli + " " +
                            args + " 2>'" + errFile + "'";
    CliRun r{};
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::array<char, 4096> buf;
    while (std::fgets(buf.data(), int(buf.size()), p.get()))
        r.out += buf.data();
    const int status = pclose(p.release());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(errFile);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

inline std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace pm::test
