// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the server benchmarks share: quorvel-server started on a free loopback port with its
// log drained, what /proc says of its memory, their options, and percentiles.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <variant>
#include <vector>

extern char** environ;

namespace bench {

struct ServerProcess {
    pid_t pid = 0;
    unsigned short port = 0; // 0: it did not start
};

// Starts PATH --port 0 ARGS with this environment, less its QUORVEL_ settings and the
// config file, plus `env` (NAME=VALUE); waits for the line that says where it listens.
inline ServerProcess startServer(const std::string& path, std::vector<std::string> args,
                                 const std::vector<std::string>& env = {})
{
    ServerProcess server;
    int out[2];
    if (pipe(out) != 0)
        return server;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    args.insert(args.begin(), {path, "--port", "0"});
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QUORVEL_", 8) != 0)
            environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    environment.emplace_back("XDG_CONFIG_HOME=/nonexistent-quorvel-bench-config");
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int rc =
        posix_spawn(&server.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0)
        return {};
    std::string text;
    char buf[512];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            return {};
        text.append(buf, size_t(n));
        const auto at = text.find("listening on http://127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            server.port = static_cast<unsigned short>(std::atoi(text.c_str() + at + 30));
            break;
        }
    }
    // Keep draining its log so it never blocks on a full pipe.
    std::thread([fd = out[0]] {
        char b[4096];
        while (read(fd, b, sizeof b) > 0) {
        }
        close(fd);
    }).detach();
    return server;
}

inline void stopServer(const ServerProcess& server)
{
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
}

// A field of /proc/PID/status in KiB: "VmRSS", "VmHWM".
inline long statusKiB(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string name = std::string(field) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + name.size());
    return 0;
}

// One "--name value" option of a benchmark and where its value goes.
struct Option {
    const char* name;
    std::variant<std::string*, int*> into;
};

// Reads the "--name value" pairs of the command line into the options; other names are passed
// over.
inline void readOptions(int argc, char** argv, std::initializer_list<Option> options)
{
    for (int i = 1; i + 1 < argc; i += 2)
        for (const Option& option : options) {
            if (std::strcmp(argv[i], option.name) != 0)
                continue;
            if (auto* text = std::get_if<std::string*>(&option.into))
                **text = argv[i + 1];
            else
                *std::get<int*>(option.into) = std::atoi(argv[i + 1]);
        }
}

// The value at fraction p (0 to 1) of the way through the values in order, the nearest one; 0
// for none.
template <class T> T percentile(std::vector<T> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

} // namespace bench
