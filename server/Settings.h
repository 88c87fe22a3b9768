// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qserver {

// Everything quorvel-server can be told. Each setting comes from, in this order of
// precedence: a command-line flag, an environment variable, the config file, the default.
struct Settings {
    std::string address = "127.0.0.1";
    std::uint16_t port = 47631;
    std::string basePath = "/v1";

    // Accepted bearer tokens; empty means none configured.
    std::vector<std::string> tokens;
    std::string tokensSource; // where they came from, for the start-up line

    // Relay mode when upstream is set; demo mode otherwise.
    std::string upstream; // OpenAI-compatible base address, e.g. http://127.0.0.1:11434/v1
    std::string model;
    std::string upstreamKey; // never logged, never in the process's arguments
    std::string upstreamKeySource;
    std::string upstreamCa; // extra CA bundle for a TLS upstream
    int upstreamTimeoutS = 60;
    int upstreamTotalTimeoutS = 900;
    int keepaliveS = 15;

    int clientTimeoutS = 30;
    int threads = 0; // I/O threads; 0: up to 4, as the machine has cores
    int demoDelayMs = 40;
    std::string versionFile;
    std::string versionJson; // the file's content, checked at start-up

    std::string configFile; // the file that was read, if any

    bool relay() const { return !upstream.empty(); }
};

struct ParseResult {
    enum class Action { Run, Help, Version, Fail };
    Action action = Action::Run;
    Settings settings;
    std::string error;              // Fail: what was wrong, one line
    std::string helpText;           // Help
    std::vector<std::string> notes; // warnings to print at start-up (never secrets)
};

// args: the command line without the program name; env: the environment; the config file
// is $XDG_CONFIG_HOME/quorvel/server.conf (or ~/.config/...) unless --config names another.
ParseResult parseSettings(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env);

std::map<std::string, std::string> environmentMap();

std::string helpText();

// True when every address the name stands for is a loopback address.
bool isLoopbackAddress(const std::string& address);

} // namespace qserver
